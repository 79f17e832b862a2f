// The fleet loop against simulated modems: healthy ones fetched at their interval on one
// connection each, while a stalled, a trickling and a refusing one fail by their reasons on
// their own deadlines and are tried again after their backoff, never holding the others.
// Where the test counts frames against deadlines, the loop runs on a scripted clock.
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RefusingPort.h"
#include "monitor/FetchPhase.h"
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
  void Up(std::size_t modem, bool up) override {
    ++(up ? ups : downs)[modem];
    if (up && clock) upAtMs[modem] = clock->NowMs();
  }

  const plat::Clock* clock = nullptr;  // the loop's, when upAtMs is wanted
  std::map<std::size_t, std::int64_t> upAtMs;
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

  // Runs the loop until done() holds, for at most boundMs of real time. Before each round,
  // nextWait() may move a scripted clock on, and says how long the round may wait for the
  // sockets.
  template <typename Done, typename NextWait>
  bool RunUntil(monitor::FleetLoop& loop, Done done, std::int64_t boundMs, NextWait nextWait) {
    const std::int64_t end = plat::MonotonicMs() + boundMs;
    while (!done()) {
      if (plat::MonotonicMs() > end) return false;
      EXPECT_TRUE(loop.RunOnce(nextWait()));
    }
    return true;
  }
  template <typename Done>
  bool RunUntil(monitor::FleetLoop& loop, Done done, std::int64_t boundMs) {
    return RunUntil(loop, done, boundMs, [] { return kRoundWaitMs; });
  }

  static constexpr int kRoundWaitMs = 20;

  TempDir dir;
  monitor::FleetOptions options;
};

// On a scripted clock: what the sockets bring is taken as it comes, and the clock moves on,
// 10 ms at a time, only once every healthy modem (and the trickling one) is up and every
// healthy one has each frame due by then. A fetch then takes no time on the clock, and the
// deadlines of the hostile modems pass on it however slow the machine is: if one of them held
// the loop, the healthy modems would have no frames meanwhile.
TEST_F(FleetLoopTest, HealthyModemsAreFetchedWhileAStalledTricklingAndRefusingOneFail) {
  constexpr int kHealthy = 3;
  constexpr std::int64_t kStepMs = 10;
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
  const RefusingPort refusingPort;
  modems.push_back({"refusing", refusingPort.Address()});
  for (const auto& m : modems) ASSERT_FALSE(m.address.empty()) << m.name;
  const std::size_t stalled = kHealthy, trickling = kHealthy + 1, refusing = kHealthy + 2;

  plat::ScriptedClock clock;
  options.clock = &clock;
  Recorder seen(modems.size());
  seen.clock = &clock;
  monitor::FleetLoop loop(modems, options, seen);
  ASSERT_EQ(loop.ModemCount(), modems.size());
  const auto settled = [&] {
    if (seen.ups[trickling] == 0) return false;
    for (std::size_t k = 0; k < kHealthy; ++k) {
      if (seen.ups[k] == 0) return false;
      // Its fetches start at its phase, from the first such instant after its login.
      const std::int64_t first =
          monitor::FirstStartAtPhase(seen.upAtMs[k], loop.PhaseMs(k), options.intervalMs);
      const std::int64_t due =
          clock.NowMs() < first ? 0 : (clock.NowMs() - first) / options.intervalMs + 1;
      if (seen.frames[k] < due) return false;
    }
    return true;
  };
  // The stalled greeting takes its whole reply wait (1.5 s) and the trickle its fetch
  // deadline (1 s): meanwhile each healthy modem goes on at its 50 ms interval.
  ASSERT_TRUE(RunUntil(
      loop, [&] { return seen.failures[stalled] > 0 && seen.failures[trickling] > 0; }, 60000,
      [&] {
        if (!settled()) return kRoundWaitMs;  // a fetch or a login is under way
        clock.Advance(kStepMs);
        return 0;
      }))
      << "the clock reached " << clock.NowMs() << " ms";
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
}

// A name that does not resolve is counted by its reason, beside a healthy modem that goes on;
// on the system's clock, as the look-up is the system resolver's.
TEST_F(FleetLoopTest, AModemWhoseNameDoesNotResolveFailsByItsReason) {
  std::unique_ptr<ChildProcess> sim = StartSim({});
  std::vector<monitor::FleetModem> modems = {{"good", ListeningAddress(*sim)},
                                             {"unnamed", "no-such-modem.invalid:2121"}};
  ASSERT_FALSE(modems[0].address.empty());
  Recorder seen(modems.size());
  monitor::FleetLoop loop(modems, options, seen);
  ASSERT_TRUE(RunUntil(
      loop, [&] { return !seen.reasons[1].empty() && seen.frames[0] > 0; }, 30000));
  EXPECT_EQ(seen.reasons[1].front(), monitor::FailureReason::kNameNotFound);
  EXPECT_EQ(seen.failures[0], 0);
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

// A stop signal's handler cancels every wait and stops the loop, in the middle of whatever
// step of a modem is under way; the wait it cut is no failure of the modem. Here the stop
// comes as the modem is up, before its first fetch goes out (in a child process, since the
// cancel is for good). 0 when nothing was reported failing.
int StopInTheMiddleOfAStep(const std::string& address, const monitor::FleetOptions& options) {
  plat::PrepareCancelWaits();
  struct StopAtUp : Recorder {
    explicit StopAtUp(monitor::FleetLoop** loop) : Recorder(1), loop(loop) {}
    void Up(std::size_t modem, bool up) override {
      Recorder::Up(modem, up);
      if (!up) return;
      (*loop)->Stop();
      plat::CancelWaits();
    }
    monitor::FleetLoop** loop;
  };
  monitor::FleetLoop* self = nullptr;
  StopAtUp seen(&self);
  monitor::FleetLoop loop({{"one", address}}, options, seen);
  self = &loop;
  if (!loop.Run()) return 2;
  return seen.ups[0] == 1 && seen.failures[0] == 0 && seen.downs[0] == 0 ? 0 : 1;
}

TEST_F(FleetLoopTest, AStopThatCutsAWaitShortReportsNoFailure) {
  std::unique_ptr<ChildProcess> sim = StartSim({});
  const std::string address = ListeningAddress(*sim);
  ASSERT_FALSE(address.empty());
  EXPECT_EXIT(std::_Exit(StopInTheMiddleOfAStep(address, options)), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
