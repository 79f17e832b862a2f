// When a modem of the fleet is tried again: its backoff grows with each failure in a row and
// starts over only with a frame. A modem that takes the login and then fails every read is
// not healed by the login: it waits 1 s, then 2 s, ... rather than being connected again
// every second for good.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "monitor/FleetLoop.h"
#include "platform/ftp/NetSocket.h"
#include "tests/dialogs/TempDir.h"

namespace {

// The failures in a row of each modem as each failure is reported, and the frames.
struct FailureLog : monitor::FleetListener {
  explicit FailureLog(const monitor::FleetLoop** loop, std::size_t count)
      : loop(loop), inARow(count), frames(count) {}
  void Frame(std::size_t modem, const unsigned char*, std::size_t, std::int64_t) override {
    ++frames[modem];
  }
  void Failed(std::size_t modem, monitor::FailureReason, DWORD, const char*) override {
    inARow[modem].push_back((*loop)->FailuresInARow(modem));
  }
  void Up(std::size_t, bool) override {}

  const monitor::FleetLoop** loop;
  std::vector<std::vector<int>> inARow;
  std::vector<int> frames;
};

TEST(FleetBackoff, GrowsForAModemThatLogsInAndFailsAndStartsOverAfterAFrame) {
  TempDir dir;
  ::setenv("SAVRO_REGISTRY", (dir.path + "/settings.reg").c_str(), 1);
  const std::string sim = BuiltProgram("sim/savro-modem-sim");
  const std::vector<std::string> common = {
      sim, "--listen", "127.0.0.1:0", "--quiet", "--exit-with-parent", "--bad-reply", "421"};
  // The first answers every read with 421 and closes; the second gives one frame first.
  std::vector<std::string> failing = common;
  std::vector<std::string> oneFrame = common;
  oneFrame.insert(oneFrame.end(), {"--bad-reply-after", "1"});
  ChildProcess failingSim(failing);
  ChildProcess oneFrameSim(oneFrame);
  const std::vector<monitor::FleetModem> modems = {{"failing", ListeningAddress(failingSim)},
                                                   {"one-frame", ListeningAddress(oneFrameSim)}};
  for (const auto& m : modems) ASSERT_FALSE(m.address.empty()) << m.name;

  monitor::FleetOptions options;
  options.intervalMs = 50;
  const monitor::FleetLoop* self = nullptr;
  FailureLog log(&self, modems.size());
  monitor::FleetLoop loop(modems, options, log);
  self = &loop;
  // Two failures of each: the second comes after the first backoff delay (about a second).
  const std::int64_t end = plat::MonotonicMs() + 30000;
  while (log.inARow[0].size() < 2 || log.inARow[1].size() < 2) {
    ASSERT_LT(plat::MonotonicMs(), end) << "no second failure";
    ASSERT_TRUE(loop.RunOnce(100));
  }
  EXPECT_EQ(log.frames[0], 0);
  EXPECT_EQ(log.inARow[0][0], 1);
  EXPECT_EQ(log.inARow[0][1], 2) << "the login after the first failure reset the backoff";
  EXPECT_GE(log.frames[1], 2);
  for (const int failures : log.inARow[1]) EXPECT_EQ(failures, 1) << "a frame starts it over";
}

}  // namespace
