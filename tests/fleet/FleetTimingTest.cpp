// Hundreds of modems behind a long link, and a few hostile ones among them: one that stalls
// after its first frame, one that trickles its frames a byte at a time, one whose port
// refuses, one that never greets. No hostile modem holds back a healthy one: every healthy
// modem gets its frames at the interval, and only the hostile ones are reported as failing.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "FleetSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

TEST(FleetTiming, TwoHundredModemsAt300MsEachGetTheirFramesBesideHostileOnes) {
  TempDir dir;
  constexpr int kHealthy = 200;
  SimFleet healthy(dir.path, kHealthy, {"--latency-ms", "300"});
  ASSERT_EQ(healthy.addresses.size(), static_cast<std::size_t>(kHealthy));
  const struct {
    const char* name;
    std::vector<std::string> options;
  } hostile[] = {{"stalled", {"--stall-after", "1"}},
                 {"trickling", {"--trickle-ms", "50"}},
                 {"silent", {"--stall-greeting"}}};
  std::vector<std::unique_ptr<ChildProcess>> hostileSims;
  std::ifstream in(healthy.modemsFile);
  std::stringstream modems;
  modems << in.rdbuf();
  for (const auto& h : hostile) {
    std::vector<std::string> argv = {BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0",
                                     "--quiet", "--exit-with-parent"};
    argv.insert(argv.end(), h.options.begin(), h.options.end());
    hostileSims.push_back(std::make_unique<ChildProcess>(argv));
    const std::string address = ListeningAddress(*hostileSims.back());
    ASSERT_FALSE(address.empty()) << h.name;
    modems << address << " " << h.name << "\n";
  }
  const RefusingPort refusing;
  ASSERT_GT(refusing.Port(), 0);
  modems << refusing.Address() << " refusing\n";
  const std::string file = dir.path + "/all-modems.txt";
  std::ofstream(file) << modems.str();

  ChildProcess monitor(
      {BuiltProgram("tools/savro-monitor"), "--modems", file, "--interval-ms", "1000"},
      dir.path + "/err.txt");
  // About 1.5 s to connect over the long link, then a frame a second: 6 frames of every
  // healthy modem come within about 7 s; the bound leaves room for a loaded machine.
  constexpr long kFrames = 6;
  std::map<std::string, long> counts;
  std::vector<std::string> lines;
  std::size_t parsed = 0;
  long reached = 0;
  const bool all = ReadUntil(monitor, &lines, 30000, [&] {
    for (; parsed < lines.size(); ++parsed) {
      FleetLine f;
      if (ParseFleetLine(lines[parsed], false, &f) && ++counts[f.modem] == kFrames) ++reached;
    }
    return reached >= kHealthy;
  });
  std::string rest;
  EXPECT_EQ(monitor.Signal(SIGTERM, &rest, 10000), 0);
  std::ifstream errIn(dir.path + "/err.txt");
  std::stringstream err;
  err << errIn.rdbuf();
  EXPECT_TRUE(all) << reached << " of " << kHealthy << " healthy modems got " << kFrames
                   << " frames";
  for (int k = 1; k <= kHealthy; ++k) {
    const std::string name = "sim-" + std::to_string(k);
    EXPECT_EQ(err.str().find(name + ": "), std::string::npos) << name << " failed:\n" << err.str();
  }
  for (const char* name : {"stalled", "trickling", "silent", "refusing"}) {
    EXPECT_NE(err.str().find(std::string(name) + ": reason: "), std::string::npos) << name;
  }
  for (const char* name : {"trickling", "silent", "refusing"}) {
    EXPECT_EQ(counts[name], 0) << name << ": no whole frame within the fetch's deadline";
  }
}

}
