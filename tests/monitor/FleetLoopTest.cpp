// The fleet loop against simulated modems: healthy ones fetched at their interval on one
// connection each, while a stalled, a trickling and a refusing one fail by their reasons on
// their own deadlines and are tried again after their backoff, never holding the others.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "monitor/FleetChange.h"
#include "monitor/FleetLoop.h"
#include "platform/LastError.h"
#include "platform/ftp/NetSocket.h"
#include "tests/dialogs/TempDir.h"

namespace {

struct Recorder : monitor::FleetListener {
  explicit Recorder(std::size_t count) : frames(count), failures(count), ups(count), downs(count) {
    reasons.resize(count);
  }
  void Frame(std::size_t modem, const unsigned char*, std::size_t length,
             std::int64_t durationMs) override {
    ++frames[modem];
    lengths.push_back(length);
    if (durationMs > longestMs) longestMs = durationMs;
  }
  void Failed(std::size_t modem, monitor::FailureReason reason, DWORD, const char*) override {
    ++failures[modem];
    reasons[modem].push_back(reason);
  }
  void Up(std::size_t modem, bool up) override { ++(up ? ups : downs)[modem]; }

  std::vector<int> frames, failures, ups, downs;
  std::vector<std::vector<monitor::FailureReason>> reasons;
  std::vector<std::size_t> lengths;
  std::int64_t longestMs = 0;
};

std::unique_ptr<ChildProcess> StartSim(const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0",
                                   "--quiet", "--exit-with-parent"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return std::make_unique<ChildProcess>(argv);
}

// A loopback port where nothing listens: bound, then closed.
std::string RefusingAddress() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  (void)::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  (void)::close(fd);
  return "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
}

class FleetLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SAVRO_REGISTRY", (dir.path + "/settings.reg").c_str(), 1);
    options.intervalMs = 50;
    options.timeouts.connectMs = options.timeouts.replyMs = 1500;
    options.timeouts.acceptMs = options.timeouts.dataMs = 1500;
    options.timeouts.loginMs = 3000;
    options.timeouts.fetchMs = 1000;
  }

  // Runs the loop until done() holds, for at most boundMs.
  template <typename Done>
  bool RunUntil(monitor::FleetLoop& loop, Done done, std::int64_t boundMs) {
    const std::int64_t end = plat::MonotonicMs() + boundMs;
    while (!done()) {
      if (plat::MonotonicMs() > end) return false;
      EXPECT_TRUE(loop.RunOnce(100));
    }
    return true;
  }

  TempDir dir;
  monitor::FleetOptions options;
};

TEST_F(FleetLoopTest, HealthyModemsAreFetchedWhileAStalledTricklingAndRefusingOneFail) {
  constexpr int kHealthy = 3;
  std::vector<std::unique_ptr<ChildProcess>> sims;
  std::vector<monitor::FleetModem> modems;
  for (int k = 0; k < kHealthy; ++k) {
    sims.push_back(StartSim({"--seed", std::to_string(k + 1)}));
    modems.push_back({"good-" + std::to_string(k), ListeningAddress(*sims.back())});
  }
  sims.push_back(StartSim({"--stall-greeting"}));
  modems.push_back({"stalled", ListeningAddress(*sims.back())});
  sims.push_back(StartSim({"--trickle-ms", "100"}));
  modems.push_back({"trickling", ListeningAddress(*sims.back())});
  modems.push_back({"refusing", RefusingAddress()});
  modems.push_back({"unnamed", "no-such-modem.invalid:2121"});
  for (const auto& m : modems) ASSERT_FALSE(m.address.empty()) << m.name;
  const std::size_t stalled = kHealthy, trickling = kHealthy + 1, refusing = kHealthy + 2,
                    unnamed = kHealthy + 3;

  Recorder seen(modems.size());
  monitor::FleetLoop loop(modems, options, seen);
  ASSERT_EQ(loop.ModemCount(), modems.size());
  // The stalled greeting takes its whole reply wait (1.5 s) and the trickle its fetch
  // deadline (1 s): meanwhile each healthy modem goes on at its 50 ms interval.
  ASSERT_TRUE(RunUntil(
      loop, [&] { return seen.failures[stalled] > 0 && seen.failures[trickling] > 0; }, 10000));
  for (int k = 0; k < kHealthy; ++k) {
    EXPECT_GE(seen.frames[k], 5) << modems[k].name << " waited for a hostile modem";
    EXPECT_EQ(seen.failures[k], 0) << modems[k].name;
    EXPECT_EQ(seen.ups[k], 1) << modems[k].name << " was connected more than once";
  }
  for (std::size_t length : seen.lengths) EXPECT_EQ(length, 2050u);
  EXPECT_LT(seen.longestMs, options.timeouts.fetchMs);

  EXPECT_EQ(seen.reasons[stalled].front(), monitor::FailureReason::kNoGreeting);
  EXPECT_EQ(seen.reasons[trickling].front(), monitor::FailureReason::kTimeout);
  EXPECT_EQ(seen.ups[trickling], 1);
  EXPECT_EQ(seen.downs[trickling], 1);
  ASSERT_FALSE(seen.reasons[refusing].empty());
  EXPECT_EQ(seen.reasons[refusing].front(), monitor::FailureReason::kRefused);
  EXPECT_EQ(seen.ups[refusing], 0);
  EXPECT_EQ(seen.downs[refusing], 0) << "a modem never up is not reported down";
  // Backoff: 1 s after the first refusal, 2 s after the second; never a tight loop.
  EXPECT_LE(seen.failures[refusing], 3);
  ASSERT_FALSE(seen.reasons[unnamed].empty());
  EXPECT_EQ(seen.reasons[unnamed].front(), monitor::FailureReason::kNameNotFound);
}

TEST_F(FleetLoopTest, AModemLostMidRunComesBackAfterItsBackoff) {
  // The simulator drops the control connection after a few commands; the loop reports the
  // loss, connects again after the first backoff delay and fetches again.
  std::unique_ptr<ChildProcess> sim = StartSim({"--drop-after", "8"});
  std::vector<monitor::FleetModem> modems = {{"dropping", ListeningAddress(*sim)}};
  ASSERT_FALSE(modems[0].address.empty());
  Recorder seen(1);
  monitor::FleetLoop loop(modems, options, seen);
  ASSERT_TRUE(RunUntil(
      loop, [&] { return seen.ups[0] >= 2 && seen.frames[0] >= 2; }, 10000))
      << "ups " << seen.ups[0] << " frames " << seen.frames[0] << " failures " << seen.failures[0];
  EXPECT_GE(seen.downs[0], 1);
  ASSERT_FALSE(seen.reasons[0].empty());
  EXPECT_EQ(seen.reasons[0].front(), monitor::FailureReason::kClosed);
}

TEST_F(FleetLoopTest, AFileThatIsNoFrameIsABadFrameOnAConnectionThatGoesOn) {
  for (const char* bytes : {"1000", "3000"}) {
    SCOPED_TRACE(bytes);
    std::unique_ptr<ChildProcess> sim = StartSim({"--frame-bytes", bytes});
    std::vector<monitor::FleetModem> modems = {{"odd", ListeningAddress(*sim)}};
    Recorder seen(1);
    monitor::FleetLoop loop(modems, options, seen);
    ASSERT_TRUE(RunUntil(
        loop, [&] { return seen.failures[0] >= 3; }, 10000));
    EXPECT_EQ(seen.frames[0], 0);
    for (monitor::FailureReason reason : seen.reasons[0]) {
      EXPECT_EQ(reason, monitor::FailureReason::kNotAFrame);
    }
    EXPECT_EQ(seen.ups[0], 1) << "connected again for a bad frame";
    EXPECT_EQ(seen.downs[0], 0);
  }
}

TEST_F(FleetLoopTest, StopEndsRunFromAnotherThreadOfControl) {
  std::unique_ptr<ChildProcess> sim = StartSim({});
  std::vector<monitor::FleetModem> modems = {{"one", ListeningAddress(*sim)}};
  struct Stopper : Recorder {
    explicit Stopper(monitor::FleetLoop** loop) : Recorder(1), loop(loop) {}
    void Frame(std::size_t modem, const unsigned char* b, std::size_t n, std::int64_t d) override {
      Recorder::Frame(modem, b, n, d);
      if (frames[0] == 3) (*loop)->Stop();
    }
    monitor::FleetLoop** loop;
  };
  monitor::FleetLoop* self = nullptr;
  Stopper seen(&self);
  monitor::FleetLoop loop(modems, options, seen);
  self = &loop;
  EXPECT_TRUE(loop.Run());
  EXPECT_EQ(seen.frames[0], 3);
}

// Modems added and removed while the loop runs: the one that stays keeps its session (one
// login), the removed one is reported no more, the added one takes the freed slot and
// fetches; the phases are spread over the fleet as it now is.
TEST_F(FleetLoopTest, AppliedChangesLeaveTheModemThatStaysOnItsSession) {
  std::vector<std::unique_ptr<ChildProcess>> sims;
  for (int k = 0; k < 3; ++k) sims.push_back(StartSim({"--seed", std::to_string(k + 1)}));
  std::vector<monitor::FleetModem> modems = {{"stays", ListeningAddress(*sims[0])},
                                             {"goes", ListeningAddress(*sims[1])}};
  const monitor::FleetModem comes = {"comes", ListeningAddress(*sims[2])};
  Recorder seen(3);
  monitor::FleetLoop loop(modems, options, seen);
  ASSERT_TRUE(RunUntil(
      loop, [&] { return seen.frames[0] >= 2 && seen.frames[1] >= 2; }, 10000));
  const monitor::FleetChange change = monitor::PlanFleetChange(loop.Modems(), {modems[0], comes});
  ASSERT_EQ(change.removed, std::vector<std::size_t>{1});
  ASSERT_EQ(change.added.size(), 1u);
  ASSERT_EQ(change.added[0].first, 1u) << "the freed slot";
  loop.Apply(change);
  EXPECT_EQ(loop.ModemCount(), 2u);
  ASSERT_EQ(loop.Modems()[1]->name, "comes");
  EXPECT_NE(loop.PhaseMs(0), loop.PhaseMs(1));
  const int before = seen.frames[0];
  const int removedFrames = seen.frames[1];
  seen.frames[1] = 0;
  ASSERT_TRUE(RunUntil(
      loop, [&] { return seen.frames[1] >= 3 && seen.frames[0] >= before + 3; }, 10000));
  EXPECT_EQ(seen.ups[0], 1) << "the modem that stays was connected again";
  EXPECT_EQ(seen.ups[1], 2) << "the removed modem's one login and the added one's";
  EXPECT_EQ(seen.failures[0] + seen.failures[1], 0);
  EXPECT_GE(removedFrames, 2);
  // Removing the last slot shrinks the fleet; the loop goes on with the one left.
  loop.Apply(monitor::PlanFleetChange(loop.Modems(), {modems[0]}));
  EXPECT_EQ(loop.ModemCount(), 1u);
  EXPECT_EQ(loop.Modems().size(), 1u);
  const int left = seen.frames[0];
  ASSERT_TRUE(RunUntil(
      loop, [&] { return seen.frames[0] >= left + 2; }, 10000));
}

}  // namespace
