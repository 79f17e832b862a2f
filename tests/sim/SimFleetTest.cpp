// The simulated fleet: N modems on N ports of the system's choosing, a modems file the monitor
// reads, each modem with its own model, modulation and drifting ratio; and a long link's delay
// that holds back replies and the data connection without holding back the session.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>

#include "ChildProcess.h"
#include "RawFtp.h"
#include "monitor/ModemList.h"
#include "sim/SimFleet.h"
#include "sim/SnrDrift.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Stops at the first empty address, so a fleet that announces too few gives a short list; callers
// assert the size before they index into it.
std::vector<std::string> FleetAddresses(ChildProcess& sim, int count) {
  std::vector<std::string> addresses;
  for (int k = 0; k < count; ++k) {
    const std::string address = ListeningAddress(sim);
    if (address.empty()) break;
    addresses.push_back(address);
  }
  return addresses;
}

// The caller owns the returned process and wraps it in a unique_ptr. Port 0 leaves each modem's
// port to the system, so the tests must read the addresses back.
ChildProcess* StartFleet(const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0",
                                   "--quiet", "--exit-with-parent"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return new ChildProcess(argv);
}

TEST(SimFleet, ModemsOnTheirOwnPortsListedInAModemsFile) {
  TempDir dir;
  const std::string file = dir.path + "/modems.txt";
  std::unique_ptr<ChildProcess> sim(StartFleet({"--modems", "6", "--modems-out", file}));
  const std::vector<std::string> addresses = FleetAddresses(*sim, 6);
  ASSERT_EQ(addresses.size(), 6u);
  // A set drops duplicates, so six entries left means six different addresses.
  EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()).size(), 6u);

  std::vector<monitor::ModemEntry> modems;
  std::string error;
  ASSERT_TRUE(monitor::ReadModemList(file, &modems, &error)) << error;
  ASSERT_EQ(modems.size(), 6u);
  std::set<std::pair<int, int>> kinds;
  for (std::size_t k = 0; k < modems.size(); ++k) {
    // The file must list the modems in the order in which they were announced, and names count
    // from 1: index 0 is sim-1.
    EXPECT_EQ(modems[k].address, addresses[k]);
    EXPECT_EQ(modems[k].name, "sim-" + std::to_string(k + 1));
    RawFtp ftp;
    ASSERT_TRUE(ftp.Connect(modems[k].address)) << modems[k].address;
    const std::string frame = ftp.Frame();
    // 2050 bytes are 1024 I/Q byte pairs followed by two bytes that tell the kind of modem. This
    // must be an ASSERT, since Frame returns an empty string on failure and the next step reads
    // bytes 2048 and 2049.
    ASSERT_EQ(frame.size(), 2050u) << modems[k].name << ": " << ftp.lastLine;
    kinds.insert({frame[2048], frame[2049]});
  }
  EXPECT_GE(kinds.size(), 3u) << "the modems are not all of one model and modulation";
  EXPECT_EQ(sim->Stop(), 0);
}

// A fleet's modems wait for their connections together: ten thousand of them would
// otherwise be ten thousand threads more than their sessions need.
TEST(SimFleet, ModemsWithoutASessionHoldNoThreadEach) {
  std::unique_ptr<ChildProcess> sim(StartFleet({"--modems", "40", "--latency-ms", "5"}));
  const std::vector<std::string> addresses = FleetAddresses(*sim, 40);
  ASSERT_EQ(addresses.size(), 40u);
  // On Linux each entry of /proc/PID/task is one thread of the process, so the number of entries
  // is the simulator's thread count at that moment.
  const auto threads = [&] {
    std::error_code error;
    const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(sim->Pid()) + "/task",
                                                    error);
    return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
  };
  EXPECT_LE(threads(), 2) << "threads for 40 modems without a session";

  RawFtp ftp;
  ASSERT_TRUE(ftp.Connect(addresses[7]));
  // Frame leaves the control connection open, so the session still exists when the threads are
  // counted again below.
  EXPECT_EQ(ftp.Frame().size(), 2050u) << ftp.lastLine;
  // The session's thread and its delay line's.
  EXPECT_LE(threads(), 4) << "threads for 40 modems with one session";
  EXPECT_EQ(sim->Stop(), 0);
}

// Checks the options directly, without starting a process: modems 1 to 300 derived from one fleet
// seed.
TEST(SimFleet, EachModemHasAConstellationItsModelSupports) {
  SimOptions fleet;
  fleet.seed = 7;
  std::set<std::uint64_t> seeds;
  for (int k = 1; k <= 300; ++k) {
    const SimOptions o = FleetModemOptions(fleet, k);
    ASSERT_GE(o.model, 0);
    ASSERT_LE(o.model, 2);
    EXPECT_GE(o.modulation, 1);
    // The limits are one more than the highest type each estimator family accepts: types 0 to 6
    // for family 0, 0 to 4 for family 1 and 0 to 5 for family 2. Modulations count from 1, so
    // model 1 may have 1 to 5.
    EXPECT_LE(o.modulation, o.model == 0 ? 7 : o.model == 1 ? 5 : 6) << "model " << o.model;
    EXPECT_GE(o.snrDb, fleet.snrDb - 5.0);
    EXPECT_LE(o.snrDb, fleet.snrDb + 5.0);
    EXPECT_TRUE(o.snrDrift);
    EXPECT_EQ(o.listenPort, 0);
    seeds.insert(o.seed);
  }
  EXPECT_EQ(seeds.size(), 300u) << "every modem has its own noise";
}

// Walks one seeded drift through 20000 frames and keeps fading frames apart from the rest, because
// the span and step limits hold only outside a fade.
TEST(SimFleet, TheRatioWandersAFewDbAndSometimesFades) {
  SnrDrift drift(11, 25.0);
  // The start values lie beyond any real ratio, so the first frame outside a fade replaces both.
  double low = 1e9, high = -1e9;
  int fadingFrames = 0;
  double previous = drift.Next();
  bool previousFading = drift.Fading();
  double largestStep = 0.0;
  for (int k = 0; k < 20000; ++k) {
    const double snr = drift.Next();
    if (drift.Fading()) {
      ++fadingFrames;
    } else {
      low = std::min(low, snr);
      high = std::max(high, snr);
      // A step counts only when neither this frame nor the one before it is fading; otherwise the
      // jump back at the end of a fade would be taken for a fast drift.
      if (!previousFading) largestStep = std::max(largestStep, std::abs(snr - previous));
    }
    previous = snr;
    previousFading = drift.Fading();
  }
  EXPECT_LT(largestStep, 1.0) << "outside a fade the ratio moves slowly";
  EXPECT_GE(low, 25.0 - SnrDrift::kSpanDb);
  EXPECT_LE(high, 25.0 + SnrDrift::kSpanDb);
  EXPECT_GT(high - low, 1.0) << "the ratio does not wander";
  EXPECT_GT(fadingFrames, 0) << "no fade in 20000 frames";
  // Fewer than 4000 of the 20000 frames, a fifth, may be fading.
  EXPECT_LT(fadingFrames, 20000 / 5) << "fades are now and then, not the rule";
  // Two drifts with the same seed and mean must give identical values, so a simulated run can be
  // repeated.
  SnrDrift again(11, 25.0);
  SnrDrift same(11, 25.0);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(again.Next(), same.Next());
}

TEST(SimFleet, WritesTheModemsFileWhole) {
  TempDir dir;
  const std::string path = dir.path + "/m.txt";
  EXPECT_TRUE(WriteWholeFile(path, ModemsFileText({"127.0.0.1:1", "127.0.0.1:2"}, {"a", "b"})));
  std::vector<monitor::ModemEntry> modems;
  std::string error;
  ASSERT_TRUE(monitor::ReadModemList(path, &modems, &error)) << error;
  ASSERT_EQ(modems.size(), 2u);
  EXPECT_EQ(modems[1].address, "127.0.0.1:2");
  // The parent folders don't exist, so the write must report failure by its return value.
  EXPECT_FALSE(WriteWholeFile(dir.path + "/no/such/folder/m.txt", "x"));
}

// The greeting and the data connection come no sooner than the delay: they are held back.
TEST(SimFleet, LatencyHoldsBackRepliesAndTheDataConnection) {
  // Must stay equal to the --latency-ms argument below, which is passed as text.
  constexpr int kLatencyMs = 250;
  std::unique_ptr<ChildProcess> sim(StartFleet({"--modems", "1", "--latency-ms", "250"}));
  const std::string address = ListeningAddress(*sim);
  ASSERT_FALSE(address.empty());
  RawFtp ftp;
  // Taken before Connect, so the time covers the connection as well as the greeting. Only a lower
  // bound is checked, so a slow machine can't fail the test.
  const std::int64_t start = NowMs();
  ASSERT_TRUE(ftp.Connect(address));
  ASSERT_EQ(ftp.Reply(), 220);
  EXPECT_GE(NowMs() - start, kLatencyMs) << "the greeting came at once";

  // A second connection is needed because the first has already consumed its greeting, and Frame
  // expects to read the 220 itself.
  RawFtp fetch;
  ASSERT_TRUE(fetch.Connect(address));
  const std::int64_t before = NowMs();
  EXPECT_EQ(fetch.Frame().size(), 2050u) << fetch.lastLine;
  // Greeting, USER, PASS, PORT, then RETR's 150 with the connection, then 226: five delays.
  EXPECT_GE(NowMs() - before, 5 * kLatencyMs);
  EXPECT_EQ(sim->Stop(), 0);
}

}
