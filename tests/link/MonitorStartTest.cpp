// What savro-monitor refuses before it polls anything: a modems file that is a folder, and a
// fleet that needs more open files than the process may have. Both are told with what was
// wrong and end with status 64, before a single connection is made.
#include <gtest/gtest.h>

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
// three descriptors. --count 0 ends a run that was accepted at once.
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
  const auto runLimited = [&](const std::string& path) {
    return RunProgram({"/bin/sh", "-c", "ulimit -Sn 64 && ulimit -Hn 256 && exec \"$@\"", "sh",
                       BuiltProgram("tools/savro-monitor"), "--count", "0", "--modems", path});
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
}

}  // namespace
