// The metrics endpoint cannot be stalled: with 200 other connections open that never finish a
// request (100 idle, 100 sending theirs a byte a second), all from 127.0.0.1 as an attacker's
// would be, a scrape from another client is answered within 1 s, 20 times in a row, while the
// monitor polls 500 simulated modems at 1 Hz beside it and loses no frame.
//
// The bound is real time, as an operator's scrape timeout is. Its reasoning: the server
// drives every connection from one epoll thread, so a held connection costs it nothing while
// it waits; a scrape of 500 modems (about 1 MB of text) is formatted and written in some tens
// of milliseconds here, a margin of more than ten against the bound even on two loaded cores,
// and of more than five in the sanitizer's build on two cores beside two busy loops (a
// median of 113 ms, at most 183 ms), where it runs too.
// A server whose workers a held connection can take (the fault this test is for) answers
// after the connection's idle timeout, tens of seconds, or never.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "FleetSupport.h"
#include "HttpTestSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

constexpr int kModems = 500;

// Each modem's frame count in an exposition.
std::map<std::string, double> FramesByModem(const std::string& exposition) {
  std::map<std::string, double> frames;
  for (const auto& [series, value] : SampleValues(exposition, "savro_frames_total")) {
    frames[series] = value;
  }
  return frames;
}

TEST(ScrapeTiming, HeldConnectionsNeverDelayAScrapeBeside500Modems) {
  TempDir dir;
  SimFleet sim(dir.path, kModems);
  ASSERT_EQ(sim.addresses.size(), static_cast<std::size_t>(kModems));
  MonitorService monitor(
      {"--modems", sim.modemsFile, "--interval-ms", "1000", "--metrics-listen", "127.0.0.1:0"});
  ASSERT_GT(monitor.port, 0);

  // Every modem connected and fetching (at most 60 s).
  const auto up = [&](const std::string& body) {
    int count = 0;
    for (const auto& [series, value] : SampleValues(body, "savro_modem_up")) count += value == 1;
    return count;
  };
  FetchResult first;
  for (int k = 0; k < 300 && up(first.body) < kModems; ++k) {
    first = FetchOnce(monitor.host, monitor.port, "/metrics", 10000);
    if (up(first.body) < kModems) {
      std::string line;
      (void)monitor.process->ReadLine(&line, 200);  // between scrapes: its failures, if any
    }
  }
  ASSERT_EQ(up(first.body), kModems);

  HoldingClients holding(monitor.host, monitor.port, 100, 100);
  ASSERT_EQ(holding.Connected(), 200);
  ASSERT_TRUE(holding.WaitForBytes(3, 20000));
  const auto started = std::chrono::steady_clock::now();
  const std::map<std::string, double> before =
      FramesByModem(FetchOnce(monitor.host, monitor.port, "/metrics", 10000).body);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(kModems));

  // Two scrapes to each byte the slow clients send: the 20 of them span about 10 s.
  std::vector<double> seconds;
  FetchResult last;
  for (int k = 0; k < 20; ++k) {
    ASSERT_TRUE(holding.WaitForBytes(3 + k / 2, 20000));
    last = FetchOnce(monitor.host, monitor.port, "/metrics", 10000);
    EXPECT_EQ(last.status, 200) << "scrape " << k;
    EXPECT_LT(last.seconds, 1.0) << "scrape " << k;
    seconds.push_back(last.seconds);
  }
  const double window =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(holding.StillOpen(), 200) << "the held connections stayed open throughout";

  // Every modem got a frame a second in the window; none failed.
  const std::map<std::string, double> after = FramesByModem(last.body);
  ASSERT_EQ(after.size(), static_cast<std::size_t>(kModems));
  double frames = 0;
  int behind = 0;
  for (const auto& [series, count] : after) {
    frames += count - before.at(series);
    if (count - before.at(series) < std::floor(window) - 1) ++behind;
  }
  EXPECT_EQ(behind, 0) << "modems that missed frames in " << window << " s";
  for (const auto& [series, failures] : SampleValues(last.body, "savro_fetch_failures_total")) {
    EXPECT_EQ(failures, 0) << series;
  }
  EXPECT_EQ(up(last.body), kModems);
  std::sort(seconds.begin(), seconds.end());
  std::printf(
      "[ measured ] 20 scrapes beside 200 held connections: median %.1f ms, max %.1f ms; "
      "%.0f frames of %d modems in %.1f s (%.0f expected at 1 Hz)\n",
      1000 * seconds[10], 1000 * seconds.back(), frames, kModems, window, kModems * window);
  EXPECT_EQ(monitor.process->Stop(10000), 0);
}

}
