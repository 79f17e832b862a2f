// The simulated fleet under load and over a long link: commands sent together are answered
// together (a delay line, not a sleep per reply), and one process serves 1 000 modems at once.
#include <gtest/gtest.h>

#include <memory>

#include "ChildProcess.h"
#include "RawFtp.h"
#include "platform/ProcessLimits.h"

namespace {

std::unique_ptr<ChildProcess> StartFleet(const std::vector<std::string>& extra, bool quiet = true) {
  std::vector<std::string> argv = {BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0",
                                   "--exit-with-parent"};
  if (quiet) argv.push_back("--quiet");
  argv.insert(argv.end(), extra.begin(), extra.end());
  return std::make_unique<ChildProcess>(argv);
}

// The modem reads on while its replies wait on the line: it has taken the second command (its
// log says it logged in) while the reply to the first is still on its way. The delay is long
// beside what a loaded machine takes to pass the log line on.
TEST(SimFleetTiming, CommandsSentTogetherAreAnsweredTogether) {
  constexpr int kLatencyMs = 1000;
  auto sim = StartFleet({"--modems", "1", "--latency-ms", std::to_string(kLatencyMs)}, false);
  const std::string address = ListeningAddress(*sim);
  ASSERT_FALSE(address.empty());
  RawFtp ftp;
  ASSERT_TRUE(ftp.Connect(address));
  ASSERT_EQ(ftp.Reply(), 220);
  const std::int64_t sent = NowMs();
  ASSERT_TRUE(ftp.Send("USER rdx7310\r\nPASS\r\nNOOP\r\nSYST\r\nNOOP\r\nTYPE I\r\n"));
  std::string log;
  bool loggedIn = false;
  while (!loggedIn && sim->ReadLine(&log, 10000)) {
    loggedIn = log.find("logged in") != std::string::npos;
  }
  ASSERT_TRUE(loggedIn);
  EXPECT_EQ(ftp.control.WaitReadable(0), 0)
      << "the modem took PASS only after its reply to USER had gone out";
  for (int expected : {331, 230, 200, 215, 200, 200}) EXPECT_EQ(ftp.Reply(), expected);
  // Each reply comes no sooner than the delay. That the six come within one delay, not one
  // after another, is bench/link_timing.sh's to measure.
  EXPECT_GE(NowMs() - sent, kLatencyMs);
  EXPECT_EQ(sim->Stop(), 0);
}

TEST(SimFleetTiming, OneProcessServesAThousandModems) {
  constexpr int kModems = 1000;
  // The test holds a connection to every modem, as the monitor would.
  ASSERT_GE(plat::RaiseOpenFileLimit(), kModems + 100) << "the hard limit on open files is low";
  auto sim = StartFleet({"--modems", std::to_string(kModems)});
  std::vector<std::string> addresses;
  for (int k = 0; k < kModems; ++k) {
    const std::string address = ListeningAddress(*sim, 30000);
    ASSERT_FALSE(address.empty()) << "only " << k << " modems listen";
    addresses.push_back(address);
  }
  std::vector<std::unique_ptr<RawFtp>> sessions;
  for (const std::string& address : addresses) {
    sessions.push_back(std::make_unique<RawFtp>());
    ASSERT_TRUE(sessions.back()->Connect(address)) << address;
  }
  // Every modem has a session of its own open at once; each tenth also gives a frame.
  int frames = 0;
  for (std::size_t k = 0; k < sessions.size(); ++k) {
    if (k % 10 == 0) {
      frames += sessions[k]->Frame(10000).size() == 2050u;
    } else {
      ASSERT_EQ(sessions[k]->Reply(10000), 220) << addresses[k];
    }
  }
  EXPECT_EQ(frames, kModems / 10);
  sessions.clear();
  EXPECT_EQ(sim->Stop(20000), 0);
}

}
