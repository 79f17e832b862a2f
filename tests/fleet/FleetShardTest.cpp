// Three monitors given one file of 3 000 modems and --shard 1/3, 2/3, 3/3: every modem is
// watched by exactly one of them, the one the name's hash gives. The modems' address is a
// port that refuses (a socket bound without listening, kept for the whole test), so each
// monitor names every modem it watches on its standard error at once.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

#include "FleetSupport.h"
#include "RefusingPort.h"
#include "monitor/Shard.h"
#include "platform/ftp/NetSocket.h"
#include "tests/dialogs/TempDir.h"

namespace {

// The modems a monitor's standard error names ("NAME: Unable to Connect ...").
std::set<std::string> NamedIn(const std::string& path) {
  std::set<std::string> names;
  std::istringstream lines(ReadWhole(path));
  const std::string said = ": Unable to Connect to the ftp server.";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(said);
    if (at != std::string::npos && at + said.size() == line.size())
      names.insert(line.substr(0, at));
  }
  return names;
}

TEST(FleetShard, ThreeMonitorsOverOneFileWatchEachModemOnce) {
  constexpr int kModems = 3000;
  TempDir dir;
  RefusingPort refusing;
  ASSERT_GT(refusing.Port(), 0);
  const std::string file = dir.path + "/modems.txt";
  {
    std::ofstream out(file);
    for (int k = 1; k <= kModems; ++k) {
      out << "127.0.0.1:" << refusing.Port() << " modem-" << k << "\n";
    }
  }
  std::vector<std::unique_ptr<ChildProcess>> monitors;
  std::vector<std::string> errs;
  for (int k = 1; k <= 3; ++k) {
    errs.push_back(dir.path + "/err-" + std::to_string(k) + ".txt");
    monitors.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{BuiltProgram("tools/savro-monitor"), "--modems", file, "--shard",
                                 std::to_string(k) + "/3"},
        errs.back()));
  }
  std::vector<std::set<std::string>> shards(3);
  const auto all = [&] {
    std::size_t named = 0;
    for (int k = 0; k < 3; ++k) {
      shards[k] = NamedIn(errs[k]);
      named += shards[k].size();
    }
    return named >= kModems;
  };
  const std::int64_t end = plat::MonotonicMs() + 60000;
  std::string ignored;
  while (!all() && plat::MonotonicMs() < end) {
    (void)monitors[0]->ReadLine(&ignored, 50);  // prints nothing; waits a little
  }
  for (auto& monitor : monitors) EXPECT_EQ(monitor->Stop(10000), 0);
  std::set<std::string> everyone;
  for (int k = 0; k < 3; ++k) {
    for (const std::string& name : shards[k]) {
      EXPECT_TRUE(everyone.insert(name).second) << name << " is watched by two monitors";
      EXPECT_EQ(monitor::ShardOf(name, 3), k + 1) << name << " watched by monitor " << k + 1;
    }
    EXPECT_GT(shards[k].size(), 900u) << "shard " << k + 1;
  }
  EXPECT_EQ(everyone.size(), static_cast<std::size_t>(kModems));
}

// --shard only splits a modems file, and only as K/N with K from 1 to N.
TEST(FleetShard, RefusesAShardWithoutAFileOrOutOfItsRange) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--shard", "1/2", "127.0.0.1:2121"}, "--shard: only with --modems"},
      {{"--shard", "3/2", "--modems", "x"}, "--shard: 3/2: shard 3 of 2: K is from 1 to N"},
      {{"--shard", "1-2", "--modems", "x"},
       "--shard: 1-2: not K/N (shard K of N, 1 <= K <= N <= 1000)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {BuiltProgram("tools/savro-monitor")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TempDir dir;
    ChildProcess monitor(argv, dir.path + "/err.txt");
    std::string out;
    EXPECT_EQ(monitor.Finish(&out, 10000), 64) << c.error;
    EXPECT_EQ(ReadWhole(dir.path + "/err.txt"),
              std::string("savro-monitor: ") + c.error + "\nTry 'savro-monitor --help'.\n");
  }
}

}  // namespace
