// The web view's store of the fleet, on a clock of the test's own: each modem's state as the
// collector's reports move it, the failures of the last hour counted by the minute, the
// ten-minute trend and its sparkline, and modems that come and go.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "monitor/FleetState.h"

using monitor::FailureReason;
using monitor::FleetModem;
using monitor::FleetState;
using monitor::ModemState;
using monitor::ModemView;

namespace {

constexpr std::int64_t kStart = 1'797'000'000'000;  // a whole minute, in milliseconds

struct Fixture {
  std::int64_t now = kStart;
  FleetState state{[this] { return now; }};
  FleetModem north{"north", "10.0.0.1:21"};

  // A frame of `modulation` at `now` with that EVM and MER.
  void Frame(double evm, bool repeated = false, const char* modulation = "QPSK",
             const FleetModem* modem = nullptr) {
    monitor::FrameRecord r;
    r.modem = (modem ? *modem : north).name;
    r.timeMs = now;
    r.frame = ++frames;
    r.model = "RDX-7310";
    r.modulation = modulation;
    r.evmDb = evm;
    r.figures = {{"evm_pct", 3.0}, {"mer_db", evm - 0.5}};
    r.diagnosis = "noise only";
    const unsigned char bytes[4] = {1, 2, 3, static_cast<unsigned char>(frames)};
    state.FrameTaken(modem ? *modem : north, r, repeated, bytes, sizeof bytes);
  }
  ModemView View(const std::string& name = "north") {
    ModemView v;
    EXPECT_TRUE(state.Modem(name, &v)) << name;
    return v;
  }
  long frames = 0;
};

TEST(FleetState, TheStateFollowsFramesFailuresAndRepeats) {
  Fixture f;
  f.state.ModemAdded(f.north);
  EXPECT_EQ(f.View().state, ModemState::kConnecting);
  EXPECT_EQ(f.View().address, "10.0.0.1:21");
  f.state.UpChanged(f.north, true);
  EXPECT_EQ(f.View().state, ModemState::kConnecting) << "logged in, no frame yet";
  EXPECT_TRUE(f.View().up);
  const struct {
    const char* what;
    bool repeated;
    bool fails;
    FailureReason reason;
    ModemState state;
    int repeatsInARow;
  } steps[] = {
      {"a frame", false, false, {}, ModemState::kUp, 0},
      {"the same again", true, false, {}, ModemState::kUp, 1},
      {"and again", true, false, {}, ModemState::kUp, 2},
      {"a third time: stale", true, false, {}, ModemState::kStale, 3},
      {"not a frame", false, true, FailureReason::kNotAFrame, ModemState::kFailing, 3},
      {"a new frame", false, false, {}, ModemState::kUp, 0},
      {"refused", false, true, FailureReason::kRefused, ModemState::kFailing, 0},
  };
  for (const auto& s : steps) {
    if (s.fails) {
      f.state.FailureTaken(f.north, s.reason, "why it failed");
    } else {
      f.Frame(25.0, s.repeated);
    }
    const ModemView v = f.View();
    EXPECT_EQ(v.state, s.state) << s.what;
    EXPECT_EQ(v.repeatsInARow, s.repeatsInARow) << s.what;
    if (s.fails) {
      EXPECT_EQ(v.reason, s.reason) << s.what;
      EXPECT_EQ(v.reasonText, "why it failed");
    }
  }
  const ModemView v = f.View();
  EXPECT_EQ(v.frames, 5);
  EXPECT_EQ(v.repeated, 3);
  EXPECT_TRUE(v.haveFrame);
  EXPECT_EQ(v.last.frame, 5);
  EXPECT_EQ(v.last.diagnosis, "noise only");
  EXPECT_STREQ(monitor::StateName(ModemState::kFailing), "failing");
  EXPECT_STREQ(monitor::StateName(ModemState::kStale), "stale");
}

TEST(FleetState, FailuresOfTheLastHourAreCountedByTheMinute) {
  Fixture f;
  const struct {
    int minute;  // from the start
    int failures;
  } failures[] = {{0, 2}, {30, 1}, {59, 3}};
  for (const auto& at : failures) {
    f.now = kStart + at.minute * 60'000 + 5'000;
    for (int k = 0; k < at.failures; ++k)
      f.state.FailureTaken(f.north, FailureReason::kTimeout, "");
  }
  const struct {
    int minute;
    int counted;
  } reads[] = {{59, 6}, {60, 4}, {89, 4}, {90, 3}, {119, 0}};
  for (const auto& read : reads) {
    f.now = kStart + read.minute * 60'000 + 30'000;
    EXPECT_EQ(f.View().failuresLastHour, read.counted) << "minute " << read.minute;
    EXPECT_EQ(f.state.Modems().at(0).failuresLastHour, read.counted) << "minute " << read.minute;
  }
  // The slot of minute 0 is used again an hour later, for that minute's failures alone.
  f.now = kStart + 120 * 60'000;
  f.state.FailureTaken(f.north, FailureReason::kTimeout, "");
  EXPECT_EQ(f.View().failuresLastHour, 1);
}

TEST(FleetState, TheTrendKeepsTenMinutesOfFramesWithAConstellation) {
  Fixture f;
  for (int s = 0; s <= 720; s += 10) {  // twelve minutes, a frame every 10 s
    f.now = kStart + s * 1000;
    f.Frame(20.0 + s / 100.0);
  }
  f.Frame(0.0, false, "NONE");  // no constellation: not in the trend
  std::vector<TrendPoint> trend;
  ASSERT_TRUE(f.state.Trend("north", f.now, &trend));
  ASSERT_EQ(trend.size(), 61u) << "600 s back from 720 s, both ends in";
  EXPECT_DOUBLE_EQ(trend.front().timeS, (kStart + 120'000) / 1000.0);
  EXPECT_DOUBLE_EQ(trend.back().evmDb, 27.2);
  EXPECT_DOUBLE_EQ(trend.back().merDb, 26.7) << "the frame's own MER";
  // Read later, a trend holds only what is still within ten minutes of the time asked for.
  ASSERT_TRUE(f.state.Trend("north", f.now + 300'000, &trend));
  EXPECT_EQ(trend.size(), 31u);
  EXPECT_FALSE(f.state.Trend("south", f.now, &trend));
}

TEST(FleetState, TheSparklineIsEachTenSecondStepsLowestEvm) {
  Fixture f;
  const struct {
    int second;
    double evm;
  } frames[] = {{1, 30}, {4, 22}, {9, 31}, {15, 28}, {595, 25}, {599, 24}};
  for (const auto& frame : frames) {
    f.now = kStart + frame.second * 1000;
    f.Frame(frame.evm);
  }
  f.now = kStart + 599'000;
  std::vector<TrendPoint> trend;
  monitor::Sparkline line;
  ASSERT_TRUE(f.state.Trend("north", f.now, &trend, &line));
  EXPECT_EQ(line.startMs, kStart) << "60 steps ending with the one of 599 s";
  EXPECT_EQ(line.lowestEvmDb[0], 22);
  EXPECT_EQ(line.lowestEvmDb[1], 28);
  EXPECT_TRUE(std::isnan(line.lowestEvmDb[2]));
  EXPECT_EQ(line.lowestEvmDb[59], 24);
  std::vector<monitor::Sparkline> lines;
  ASSERT_EQ(f.state.Modems(&lines).size(), 1u);
  ASSERT_EQ(lines.size(), 1u);
  for (int k = 0; k < monitor::kSparklineSteps; ++k) {
    const double a = lines[0].lowestEvmDb[k], b = line.lowestEvmDb[k];
    EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "step " << k;
  }
  // Ten seconds on, the window has moved one step.
  f.now += 10'000;
  ASSERT_TRUE(f.state.Trend("north", f.now, &trend, &line));
  EXPECT_EQ(line.startMs, kStart + 10'000);
  EXPECT_EQ(line.lowestEvmDb[0], 28);
  EXPECT_TRUE(std::isnan(line.lowestEvmDb[59]));
}

TEST(FleetState, ModemsComeAndGoWithEverythingOfTheirs) {
  Fixture f;
  const FleetModem south{"south", "10.0.0.2:21"};
  f.state.ModemAdded(f.north);
  f.state.ModemAdded(south);
  f.Frame(25.0);
  f.Frame(26.0, false, "QPSK", &south);
  monitor::ModemFrame frame;
  ASSERT_TRUE(f.state.LastFrame("south", &frame));
  EXPECT_EQ(frame.length, 4u);
  EXPECT_EQ(frame.bytes[3], 2) << "the second frame's bytes";
  EXPECT_EQ(frame.record.evmDb, 26.0);
  std::vector<std::string> names;
  for (const ModemView& v : f.state.Modems()) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"north", "south"}));

  f.state.ModemRemoved("south");
  ModemView gone;
  EXPECT_FALSE(f.state.Modem("south", &gone));
  EXPECT_FALSE(f.state.LastFrame("south", &frame));
  EXPECT_EQ(f.state.Modems().size(), 1u);
  // Added again (a reload that brings it back): it starts afresh.
  f.state.ModemAdded(south);
  EXPECT_EQ(f.View("south").state, ModemState::kConnecting);
  EXPECT_EQ(f.View("south").frames, 0);
  EXPECT_FALSE(f.state.LastFrame("south", &frame));
  // A modem the collector never announced is taken at its first report.
  const FleetModem east{"east", "10.0.0.3:21"};
  f.state.FailureTaken(east, FailureReason::kRefused, "connection refused");
  EXPECT_EQ(f.View("east").state, ModemState::kFailing);
  EXPECT_EQ(f.View("east").address, "10.0.0.3:21");
  EXPECT_FALSE(f.state.LastFrame("north-missing", &frame));
}

}
