// The command-line tools run as a technician runs them: --help, --version, wrong usage and
// the end of options, output that cannot be written, odd file names, the output folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SavroVersion.h"

namespace fs = std::filesystem;

namespace {

// Starts built programs as child processes and compares their exit status, standard output and
// standard error with exact text. The tests go through the fixture's Start, which gathers the
// three into an Outcome. The fixture also gives each test an empty folder, which holds the
// captured standard error beside the files the test makes. Tests of rules common to the programs
// loop over kPrograms; the others each deal with one tool.
constexpr int kRunMs = 20000;

struct Outcome {
  int status;
  std::string out, err;
};

class Tools : public ::testing::Test {
 protected:
  // The folder is cleared before use because one left behind under the same process id would break
  // the tests: fs::copy_file fails when its target exists.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("savro-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs a program of the build with the arguments; with toFull its standard output is
  // /dev/full, where every write fails.
  Outcome Start(const std::string& program, const std::vector<std::string>& args,
                bool toFull = false) {
    std::vector<std::string> argv;
    // sh takes the first word after the command text as $0 and the rest as "$@", so the program's
    // path, pushed next, becomes $0 and its arguments follow. The quotes keep blanks, tabs and
    // line feeds within an argument, and exec puts the program in the shell's place, so the status
    // is the program's own.
    if (toFull) argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    argv.push_back(BuiltProgram(program));
    argv.insert(argv.end(), args.begin(), args.end());
    // Each Start in a test names this same file, so its text is copied into the Outcome before the
    // next run.
    const std::string errPath = (dir / "stderr").string();
    ChildProcess child(argv, errPath);
    Outcome run;
    run.status = child.Finish(&run.out, kRunMs);
    // Read only after Finish, since an earlier read could miss what the program writes last.
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
  }
  // Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
  std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir;
};

struct Program {
  const char* path;  // in the build tree
  const char* name;
};

// path is what Start runs, name is what the program must call itself: its messages begin with the
// bare name, not with the path it was started by.
const Program kPrograms[] = {{"tools/savro-evm", "savro-evm"},
                             {"tools/savro-makeframes", "savro-makeframes"},
                             {"sim/savro-modem-sim", "savro-modem-sim"}};

TEST_F(Tools, AnswerHelpAndVersionOnStandardOutput) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Outcome help = Start(p.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The first line is put in lower case so that "Usage:" and "usage:" both pass. The cast to
    // unsigned char is needed because tolower is undefined for negative char values.
    std::string first = help.out.substr(0, help.out.find('\n'));
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(first.rfind(std::string("usage: ") + p.name, 0), 0u) << help.out;
    // The table of exit statuses, with wrong usage among them.
    EXPECT_NE(help.out.find("\nExit status:\n  0 "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  64  wrong usage"), std::string::npos) << help.out;

    const Outcome version = Start(p.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " " + SAVRO_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST_F(Tools, NameTheOptionTheyRejectAndExitWithUsage) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    // "--help=1" must be refused whole, not taken as --help with a value. The operand after the
    // option must not alter the message: for savro-evm and -x it is "savro-evm: -x: unknown
    // option", then the line that points to --help.
    for (const char* option : {"--foo", "-x", "--help=1"}) {
      const Outcome run = Start(p.path, {option, "whatever"});
      EXPECT_EQ(run.status, 64);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, std::string(p.name) + ": " + option + ": unknown option\nTry '" + p.name +
                             " --help'.\n");
    }
  }
}

TEST_F(Tools, FailWhenTheirAnswerCannotBeWritten) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    for (const char* option : {"--help", "--version"}) {
      // Buffered text may meet the full device only when it is flushed, so a program that checks
      // just its print calls could still exit 0. Status 1 sets this failure apart from 64, wrong
      // usage.
      const Outcome run = Start(p.path, {option}, true);
      EXPECT_EQ(run.status, 1) << option;
      EXPECT_EQ(run.err, std::string(p.name) + ": standard output: No space left on device\n");
    }
  }
}

TEST_F(Tools, EvmNeedsAFileAndTakesAnyNameAfterTheEndOfOptions) {
  const Outcome none = Start("tools/savro-evm", {});
  EXPECT_EQ(none.status, 64);
  EXPECT_EQ(none.err, "savro-evm: no FILE given\nTry 'savro-evm --help'.\n");

  const std::string sample = std::string(SAVRO_SOURCE_DIR) + "/tests/data/ptv-mz-bpsk.bin";
  fs::copy_file(sample, dir / "--help");
  fs::copy_file(sample, dir / "-x");
  // Named as they are, from their own folder, so that they begin with a dash.
  const fs::path before = fs::current_path();
  // The child inherits the working folder, which lets the bare names "--help" and "-x" find the
  // copies. The folder belongs to the whole test process, so it is put back straight after the
  // run.
  fs::current_path(dir);
  const Outcome run = Start("tools/savro-evm", {"--", "--help", "-x"});
  fs::current_path(before);
  EXPECT_EQ(run.status, 0) << run.err;
  // The lines come in the order of the arguments: "--help" opens the output and "-x" follows a
  // line feed.
  EXPECT_EQ(run.out.rfind("--help\tPTV-Mz\tBPSK\t", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\n-x\tPTV-Mz\tBPSK\t"), std::string::npos) << run.out;
}

TEST_F(Tools, EvmExitsOneWhenItsLinesCannotBeWritten) {
  const std::string sample = std::string(SAVRO_SOURCE_DIR) + "/tests/data/rdx-7310-qpsk.bin";
  const Outcome run = Start("tools/savro-evm", {sample}, true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "savro-evm: standard output: No space left on device\n");
}

TEST_F(Tools, EvmEscapesBackslashLineFeedAndTabInTheNamesItPrints) {
  const std::string sample = std::string(SAVRO_SOURCE_DIR) + "/tests/data/rdx-7310-qpsk.bin";
  // The name holds one real backslash, one line feed and one tab. In the output each becomes two
  // characters, a backslash followed by a backslash, n or t.
  const std::string odd = (dir / "a\\b\nc\td.bin").string();
  fs::copy_file(sample, odd);
  const std::string missing = (dir / "gone\n.bin").string();
  const Outcome run = Start("tools/savro-evm", {odd, missing});
  // One missing file makes the status 1, though the other file is still decoded and its line
  // printed.
  EXPECT_EQ(run.status, 1);
  const std::string shown = dir.string() + "/a\\\\b\\nc\\td.bin";
  EXPECT_EQ(run.out.rfind(shown + "\tRDX-7310\tQPSK\t", 0), 0u) << run.out;
  // The counts show that no raw character slipped through: an unescaped line feed would make two
  // lines, an unescaped tab four tabs instead of three.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line for the file";
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\t'), 3) << "four fields";
  EXPECT_EQ(run.err, "savro-evm: " + dir.string() + "/gone\\n.bin: No such file or directory\n");
}

TEST_F(Tools, MakeframesMakesAMissingFolderAndWritesTheSampleFrames) {
  const fs::path out = dir / "new" / "frames";
  const Outcome run = Start("tools/savro-makeframes", {out.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The count, 3 * 8 + 1 = 25, and the extension together catch both a missing frame and a stray
  // file in the folder.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    ++files;
    EXPECT_EQ(entry.path().extension(), ".bin");
  }
  EXPECT_EQ(files, 3u * 8u + 1u) << "every model and modulation, and the short frame";
  // The samples in the tree are what it writes.
  const std::string data = std::string(SAVRO_SOURCE_DIR) + "/tests/data/";
  // This holds only while the tool writes the same bytes on every run. A change to the frames it
  // makes means the samples in the tree must be made again.
  for (const char* name : {"rdx-7310-qpsk.bin", "ptv-380-big8psk.bin", "short-qpsk.bin"}) {
    EXPECT_EQ(Bytes(out / name), Bytes(data + name)) << name;
  }
}

TEST_F(Tools, MakeframesNamesAFolderItCannotMakeAndWantsExactlyOne) {
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // tool runs. A plain file as parent blocks the folder whatever rights the user has, which a
  // permission bit would not do for root.
  std::ofstream(dir / "plain") << "a file, not a folder";
  const std::string blocked = (dir / "plain" / "frames").string();
  const Outcome run = Start("tools/savro-makeframes", {blocked});
  EXPECT_EQ(run.status, 1);
  // Only the start of the message is compared; the system's reason after the last colon is left
  // open.
  EXPECT_EQ(run.err.rfind("savro-makeframes: " + blocked + ": cannot make the output folder: ", 0),
            0u)
      << run.err;

  const Outcome none = Start("tools/savro-makeframes", {});
  EXPECT_EQ(none.status, 64);
  EXPECT_EQ(none.err, "savro-makeframes: no DIR given\nTry 'savro-makeframes --help'.\n");
  // The arguments must be counted before the first folder is made, or "a" would exist after the
  // refusal.
  const Outcome two = Start("tools/savro-makeframes", {(dir / "a").string(), (dir / "b").string()});
  EXPECT_EQ(two.status, 64);
  EXPECT_FALSE(fs::exists(dir / "a")) << "nothing written on wrong usage";

  const Outcome dashed = Start("tools/savro-makeframes", {"--", (dir / "-d").string()});
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_TRUE(fs::exists(dir / "-d" / "short-qpsk.bin"));
}

TEST_F(Tools, SimulatorNamesTheArgumentAndTheValueItRejects) {
  // Each message names the option, then the value where there is one. "+5" is refused although
  // strtoul would accept the sign, and 0 lies just below the lowest step count, 1. After "--",
  // "--help" is a plain argument, so it is refused and prints no help. The tab in the last name
  // comes back escaped.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--snr", "loud"}, "--snr: not a number: loud"},
      {{"--seed", "+5"}, "--seed: not a number: +5"},
      {{"--flash-steps", "0"}, "--flash-steps: out of range (1 to 1048576): 0"},
      {{"--model", "RDX-9"}, "--model: bad value: RDX-9"},
      {{"--quiet", "--listen"}, "--listen: missing value"},
      {{"--quiet", "serve"}, "serve: unexpected argument"},
      {{"--", "--help"}, "--help: unexpected argument"},
      {{"--bad\tname"}, "--bad\\tname: unknown option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome run = Start("sim/savro-modem-sim", c.args);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.out, "") << "it did not start serving";
    EXPECT_EQ(run.err, "savro-modem-sim: " + c.message + "\nTry 'savro-modem-sim --help'.\n");
  }
}

}  // namespace
