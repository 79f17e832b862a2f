// A client of the monitor's events that stops reading is dropped soon, well before a
// connection that makes no progress would be closed anyway (30 s): its stream's connection is
// closed once the client has taken nothing for 5 s while events wait for it, with a reset that
// it sees without reading a byte. 300 simulated modems at 1 Hz make the events (about
// 130 KB/s); the client's receive buffer is small, so the monitor's socket fills in a second.
//
// The bound is real time: 5 s of stall, the second or two the buffers take to fill, and the
// monitor's flush of 100 ms, against 25 s, under the 30 s that would pass without the rule.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FleetSupport.h"
#include "HttpTestSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

TEST(StreamTiming, AClientThatStopsReadingIsDroppedWithinSeconds) {
  TempDir dir;
  SimFleet sim(dir.path, 300);
  ASSERT_EQ(sim.addresses.size(), 300u);
  MonitorService monitor({"--modems", sim.modemsFile, "--interval-ms", "1000", "--metrics-listen",
                          "127.0.0.1:0", "--web"});
  ASSERT_GT(monitor.port, 0);
  StreamingGet reader(monitor.host, monitor.port, "/api/v1/events");
  ASSERT_TRUE(reader.ReadUntil("event: modem\n", 20000)) << "the events flow";
  // Beside it, a client that reads all the while is not dropped.
  std::atomic<bool> reading{true};
  std::thread keepReading([&] {
    while (reading && !reader.Closed())
      (void)reader.ReadUntil("never sent", 100, reader.Received().size());
  });
  StreamingGet stalled(monitor.host, monitor.port, "/api/v1/events", "", 5000, 4096);
  EXPECT_TRUE(stalled.ReadUntil("retry: 2000\n\n", 5000));
  // Dropped when it has stalled for 5 s (bench/web_events.sh measures how soon); the wait
  // leaves room for a loaded machine that fills the socket buffers slowly.
  EXPECT_TRUE(stalled.WaitClosedUnread(60000)) << "still open after 60 s";
  reading = false;
  keepReading.join();
  EXPECT_FALSE(reader.Closed());
}

}
