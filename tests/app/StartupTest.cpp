// Start-up: the command line and the title as texts, the stored window size, the program's
// own --help and --version, and whole runs of the entry point with their boxes and exit code
// (each in a process of its own, since the window class stays registered for a process).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <string>
#include <vector>

#include "AppWindow.h"
#include "FailingNew.h"
#include "SavroVersion.h"
#include "app/Startup.h"
#include "foundation/WinException.h"
#include "platform/Internet.h"
#include "tests/link/RefusingPort.h"

namespace {

// A modem address that refuses connections, held for the whole run of the test program.
const RefusingPort refusing;
const std::string kRefusingOption = "-a" + refusing.Address();

struct ParseCase {
  const char* commandLine;
  const char* address;
  int given;
};

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, LeavesTheAddressAndTheFlag) {
  const ParseCase& c = GetParam();
  CStr text(c.commandLine);
  EXPECT_EQ(ParseCommandLine(text), c.given);
  EXPECT_STREQ(text.buffer, c.address);
  EXPECT_EQ(text.length, static_cast<int>(std::string(c.address).size()));
}

INSTANTIATE_TEST_SUITE_P(Examples, ParseCommandLineTest,
                         testing::Values(ParseCase{"-a192.168.1.1", "192.168.1.1", 1},
                                         ParseCase{"\"-a10.0.0.5\"", "10.0.0.5", 1},
                                         ParseCase{"\"-a1.2.3.4", "1.2.3.4", 1},
                                         ParseCase{"-a10.0.0.5 -x", "10.0.0.5", 1},
                                         ParseCase{"-a 10.0.0.5", "", 0}, ParseCase{"-a", "", 0},
                                         ParseCase{"x-ay", "y", 1}, ParseCase{"abc", "abc", 0},
                                         ParseCase{"\"a b\"", "a b", 0}, ParseCase{"", "", 0},
                                         ParseCase{"-x -ahost:2121 -a9", "host:2121", 1},
                                         ParseCase{"-a1\"2", "1\"2", 1}));  // quotes elsewhere stay

TEST(ReadCommandLine, SetsTheThreeGlobalsTogether) {
  ReadCommandLine("-a192.168.1.1");
  EXPECT_STREQ(CommandLineAddress.buffer, "192.168.1.1");
  EXPECT_EQ(AutoStart, 1);
  EXPECT_EQ(AddressGiven, 1);
  ReadCommandLine("abc");
  EXPECT_STREQ(CommandLineAddress.buffer, "abc");
  EXPECT_EQ(AutoStart, 0);
  EXPECT_EQ(AddressGiven, 0);
  ReadCommandLine("");
}

TEST(WindowTitle, NamesTheAddressOnlyWhenOneIsNamed) {
  EXPECT_STREQ(WindowTitle(1, CStr("192.168.1.1")).buffer, "Savro (192.168.1.1)");
  EXPECT_STREQ(WindowTitle(0, CStr("abc")).buffer, "Savro");
  EXPECT_STREQ(WindowTitle(0, CStr("")).buffer, "Savro");
}

TEST(JoinArguments, JoinsWithSingleBlanks) {
  const char* none[] = {"savro"};
  const char* one[] = {"savro", "-a10.0.0.5"};
  const char* three[] = {"savro", "x", "-a 10.0.0.5", "\"q\""};
  EXPECT_STREQ(JoinArguments(1, none).buffer, "");
  EXPECT_STREQ(JoinArguments(2, one).buffer, "-a10.0.0.5");
  EXPECT_STREQ(JoinArguments(4, three).buffer, "x -a 10.0.0.5 \"q\"");
}

struct SizeCase {
  const char* values;  // the lines under the key, or null for no file at all
  int width, height;
};

class ReadWindowSizeTest : public testing::TestWithParam<SizeCase> {
 protected:
  TempDir dir;
};

TEST_P(ReadWindowSizeTest, TakesBothValuesOrDefaultsBoth) {
  const std::string path = dir.path + "/Savro.reg";
  if (GetParam().values) {
    dir.Write("Savro.reg",
              std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n") +
                  GetParam().values);
  }
  setenv("SAVRO_REGISTRY", path.c_str(), 1);
  int width = 0;
  int height = 0;
  ReadWindowSize(&width, &height);
  unsetenv("SAVRO_REGISTRY");
  EXPECT_EQ(width, GetParam().width);
  EXPECT_EQ(height, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReadWindowSizeTest,
    testing::Values(
        SizeCase{"\"DefaultWindowWidth\"=dword:000002c9\n\"DefaultWindowHeight\"=dword:00000205\n",
                 713, 517},
        SizeCase{"\"DefaultWindowWidth\"=dword:000002c9\n", CW_USEDEFAULT, CW_USEDEFAULT},
        SizeCase{"\"DefaultWindowWidth\"=dword:000002c9\n\"DefaultWindowHeight\"=\"517\"\n",
                 CW_USEDEFAULT, CW_USEDEFAULT},
        SizeCase{nullptr, CW_USEDEFAULT, CW_USEDEFAULT}));

std::string RunProgram(const std::string& arguments, int* status) {
  const std::string command = std::string(SAVRO_PROGRAM) + " " + arguments;
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char chunk[256];
  size_t got = 0;
  while (pipe && (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  *status = pipe ? pclose(pipe) : -1;
  return out;
}

TEST(Program, AnswersHelpAndVersionWithoutAWindow) {
  int status = -1;
  const std::string help = RunProgram("--help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(help.rfind("Usage: savro [-a<address>]\n", 0), 0u) << help;
  EXPECT_NE(help.find("--version"), std::string::npos);
  EXPECT_EQ(RunProgram("--version", &status), "savro " SAVRO_VERSION "\n");
  EXPECT_EQ(status, 0);
  EXPECT_NE(help.find("--replay DIR"), std::string::npos);
}

// --replay takes exactly one folder; without it the usage goes to standard error.
TEST(Program, ReplayWithoutAFolderIsAUsageError) {
  int status = -1;
  for (const char* arguments : {"--replay", "--replay a b"}) {
    EXPECT_EQ(RunProgram(std::string(arguments) + " 2>/dev/null", &status), "") << arguments;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << arguments;
  }
}

// Without a display the program says so in one line on standard error (naming the two
// variables and xvfb-run) and ends with status 1, instead of Qt's abort.
TEST(Program, WithoutADisplaySaysSoInOneLineAndExitsWithOne) {
  for (const char* environment : {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                                  "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:987654"}) {
    SCOPED_TRACE(environment);
    const std::string command =
        std::string(environment) + " " + SAVRO_PROGRAM + " -a127.0.0.1:1 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[256];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << out;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.rfind("savro: no display found", 0), 0u) << out;
    for (const char* named : {"DISPLAY", "WAYLAND_DISPLAY", "xvfb-run"}) {
      EXPECT_NE(out.find(named), std::string::npos) << named;
    }
  }
}

// Whole runs of the entry point, each in a fresh process: what they print on standard error
// is what the boxes showed ("caption|text|type") and the exit code.
class WinMainRun : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SAVRO_REGISTRY", registryPath.c_str(), 1);
  }
  void TearDown() override { unsetenv("SAVRO_REGISTRY"); }

  TempDir dir;
  std::string registryPath = dir.path + "/Savro.reg";
};

// Reports every box on standard error; the first box's owner window is closed, which ends
// the run as a user closing the window would.
void ReportBoxesAndClose() {
  plat::test::SetMessageBoxHook([](const plat::test::MessageBoxCall& call) {
    RECT outer{};
    if (call.owner && GetWindowRect(call.owner, &outer)) {
      std::fprintf(stderr, "size %dx%d\n", static_cast<int>(outer.right - outer.left),
                   static_cast<int>(outer.bottom - outer.top));
      PostMessageA(call.owner, WM_CLOSE, 0, 0);
    }
    std::fprintf(stderr, "box %s|%s|%u\n", call.caption.c_str(), call.text.c_str(), call.type);
    return IDOK;
  });
}

// The stored size is used, the window closed, the size stored again, and the exit code is 0.
TEST_F(WinMainRun, UsesTheStoredSizeAndEndsWithExitCodeZero) {
  dir.Write("Savro.reg",
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"
            "\"DefaultWindowWidth\"=dword:000002c9\n\"DefaultWindowHeight\"=dword:00000205\n");
  EXPECT_EXIT(
      {
        ReportBoxesAndClose();
        std::exit(WinMain(GetModuleInstance(), nullptr, kRefusingOption.c_str(), SW_SHOW));
      },
      testing::ExitedWithCode(0),
      "size 713x517\nbox Start Real Time Update\\|Unable to Connect to the ftp server.\\|64\n");
  std::ifstream in(registryPath);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"DefaultWindowWidth\"=dword:000002c9"), std::string::npos) << text;
  EXPECT_NE(text.find("\"DefaultWindowHeight\"=dword:00000205"), std::string::npos) << text;
}

TEST_F(WinMainRun, AFailedClassRegistrationIsShownAndEndsWithZero) {
  EXPECT_EXIT(
      {
        ReportBoxesAndClose();
        RegisterMainWindowClass(GetModuleInstance());
        std::exit(WinMain(GetModuleInstance(), nullptr, "", SW_SHOW));
      },
      testing::ExitedWithCode(0), "box Exception\\|RegisterClassEx, Error 1410\\|48\n");
}

// An exception that leaves a command while the loop dispatches it reaches start-up's
// handler: its box, and exit code 0.
TEST_F(WinMainRun, AnExceptionFromTheLoopIsShownAndEndsWithZero) {
  EXPECT_EXIT(
      {
        plat::test::SetMessageBoxHook([](const plat::test::MessageBoxCall& call) {
          std::fprintf(stderr, "box %s|%s|%u\n", call.caption.c_str(), call.text.c_str(),
                       call.type);
          if (call.caption == "Start Real Time Update") {
            PostMessageA(call.owner, WM_COMMAND, IDM_HELP, 0);
          } else if (call.caption == "Savro Help") {
            throw WinException(1234, "Bench failure");
          }
          return IDOK;
        });
        std::exit(WinMain(GetModuleInstance(), nullptr, kRefusingOption.c_str(), SW_SHOW));
      },
      testing::ExitedWithCode(0), "box Exception\\|Bench failure, Error 1234\\|48\n");
}

// The scope finds no internet session (every handle is taken): the window closes during its
// own creation, and start-up's "Unknown" box is shown with no quit pending, which would close
// it at once.
TEST_F(WinMainRun, NoInternetSessionShowsUnknownAndEndsWithZero) {
  EXPECT_EXIT(
      {
        plat::test::SetMessageBoxHook([](const plat::test::MessageBoxCall& call) {
          if (call.caption != "Exception") std::abort();  // the only box there is
          int exitCode = 0;
          const bool quitPending = plat::test::TakeQuit(&exitCode);
          std::fprintf(stderr, "box %s|%s|%u|%s\n", call.caption.c_str(), call.text.c_str(),
                       call.type, quitPending ? "quit pending" : "no quit");
          return IDOK;
        });
        while (InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0) != kNoHandle) {
        }
        std::exit(WinMain(GetModuleInstance(), nullptr, "", SW_SHOW));
      },
      testing::ExitedWithCode(0), "box Exception\\|Unknown\\|48\\|no quit\n");
}

// Memory runs out while start-up copies the command line: the same box, and exit code 0.
TEST_F(WinMainRun, MemoryRunningOutWhileTheCommandLineIsReadIsShown) {
  EXPECT_EXIT(
      {
        ReportBoxesAndClose();
        const std::string line(76543, 'x');
        FailAllocationOf(line.size() + 1, 1);
        std::exit(WinMain(GetModuleInstance(), nullptr, line.c_str(), SW_SHOW));
      },
      testing::ExitedWithCode(0), "box Exception\\|Out of memory, Error [0-9]+\\|48\n");
}

// The scope cannot copy its address (the command line's text, 77776 characters): "Out of
// memory" refuses the window under "Initialization", and start-up then reports the failed
// creation as "Unknown".
TEST_F(WinMainRun, ARefusedCreationShowsBothBoxesAndEndsWithZero) {
  EXPECT_EXIT(
      {
        ReportBoxesAndClose();
        const std::string line(77776, 'x');
        FailAllocationOf(line.size() + 1, 2);  // the first copy is CommandLineAddress
        std::exit(WinMain(GetModuleInstance(), nullptr, line.c_str(), SW_SHOW));
      },
      testing::ExitedWithCode(0),
      "box Initialization\\|Out of memory\\|48\n(.|\n)*box Exception\\|Unknown\\|48\n");
}

}  // namespace
