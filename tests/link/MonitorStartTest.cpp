// How savro-monitor starts: what it refuses before it polls anything (a modems file that is
// a folder, a fleet that needs more open files than the process may have: both told with
// what was wrong, status 64, before a single connection is made), and which of its threads
// takes the stop signals once it polls.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LinkTestSupport.h"

namespace {

const char kTry[] = "\nTry 'savro-monitor --help'.\n";

TEST(MonitorStart, RefusesAFolderAsTheModemsFileAsAFileItCannotRead) {
  const std::string folder = MakeTempDir("savro-modems-folder");
  const RunResult run = RunProgram({BuiltProgram("tools/savro-monitor"), "--modems", folder});
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.err, "savro-monitor: --modems: " + folder + ": cannot read" + kTry);
  EXPECT_EQ(run.out, "");
}

// The hard limit is set for the monitor by the shell that starts it; each modem needs about
// three descriptors, the metrics endpoint one for each connection it may hold. --count 0 ends
// a run that was accepted at once.
TEST(MonitorStart, RefusesAFleetThatNeedsMoreOpenFilesThanTheHardLimit) {
  const std::string folder = MakeTempDir("savro-modems-many");
  const auto modemsFile = [&](int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
      text += "127.0.0.1:" + std::to_string(1000 + k) + " m" + std::to_string(k) + "\n";
    }
    const std::string path = folder + "/modems-" + std::to_string(count) + ".txt";
    WriteFile(path, text);
    return path;
  };
  const auto runLimited = [&](const std::string& path, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "ulimit -Sn 64 && ulimit -Hn 256 && exec \"$@\"",
                                     "sh",
                                     BuiltProgram("tools/savro-monitor"),
                                     "--count",
                                     "0",
                                     "--modems",
                                     path};
    argv.insert(argv.end(), more.begin(), more.end());
    return RunProgram(argv);
  };
  const RunResult many = runLimited(modemsFile(1000));
  EXPECT_EQ(many.status, 64);
  EXPECT_EQ(many.err,
            "savro-monitor: 1000 modems need about 3064 open files; the limit is 256"
            " (ulimit -Hn)" +
                std::string(kTry));
  EXPECT_EQ(many.out, "");

  // A fleet within the hard limit, beyond the soft one: the soft limit is raised and the run
  // goes on.
  const RunResult few = runLimited(modemsFile(50));
  EXPECT_EQ(few.status, 0) << few.err;
  EXPECT_EQ(few.err, "");

  // The metrics endpoint may hold 512 connections at once: they count too.
  const RunResult served = runLimited(modemsFile(50), {"--metrics-listen", "127.0.0.1:0"});
  EXPECT_EQ(served.status, 64);
  EXPECT_EQ(served.err,
            "savro-monitor: 50 modems and the metrics endpoint's 512 connections need about 726"
            " open files; the limit is 256 (ulimit -Hn)" +
                std::string(kTry));
  EXPECT_EQ(served.out, "");
}

// The threads of a process by id, each with its blocked signals (SigBlk of /proc).
std::map<long, unsigned long long> BlockedSignals(pid_t pid) {
  std::map<long, unsigned long long> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream status(it->path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      threads[std::stol(it->path().filename().string())] = std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return threads;
}

// With the metrics endpoint's and the history writer's threads running, only the main thread
// (whose waits a stop must cut short) takes SIGINT, SIGTERM and SIGHUP. SIGHUP asks for a
// reload, which without a modems file reads nothing: the run goes on, and SIGTERM ends it.
TEST(MonitorStart, OnlyTheMainThreadTakesTheStopSignalsAndSighupDoesNotEndTheRun) {
  Sim sim;
  ASSERT_FALSE(sim.address.empty());
  const std::string folder = MakeTempDir("savro-monitor-signals");
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--metrics-listen", "127.0.0.1:0",
                        "--history", folder + "/history.db", "--interval-ms", "50", sim.address},
                       folder + "/stderr");
  std::string line;
  ASSERT_TRUE(monitor.ReadLine(&line, 20000)) << "no first frame";  // printed while polling
  const std::map<long, unsigned long long> threads = BlockedSignals(monitor.Pid());
  const unsigned long long stops =
      (1ULL << (SIGHUP - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
  ASSERT_TRUE(threads.count(monitor.Pid()) == 1);
  EXPECT_GE(threads.size(), 3u) << "the main thread, the history writer, the metrics server";
  for (const auto& [id, blocked] : threads) {
    if (id == monitor.Pid()) {
      EXPECT_EQ(blocked & stops, 0u) << "the main thread takes the stop signals";
    } else {
      EXPECT_EQ(blocked & stops, stops) << "thread " << id << " may take a stop signal";
    }
  }
  ASSERT_EQ(::kill(monitor.Pid(), SIGHUP), 0);
  for (int more = 0; more < 3; ++more) {
    ASSERT_TRUE(monitor.ReadLine(&line, 20000)) << "SIGHUP ended the run";
  }
  std::string rest;
  EXPECT_EQ(monitor.Signal(SIGTERM, &rest, 10000), 0);
  // Where the endpoint listens is its only line: a reload of nothing says nothing.
  const std::string told = ReadFile(folder + "/stderr");
  EXPECT_EQ(told.rfind("savro-monitor: listening on 127.0.0.1:", 0), 0u) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

}  // namespace
