/*
 * Brings up the X server and window manager shared by the desktop tests, through a global test
 * environment, and polls shell commands for expected output. SetUp checks the programs, reads the
 * display number from Xvfb, points the process's environment at it and waits for openbox. A step
 * that fails leaves its reason in the missing string and returns; only reaching the end empties
 * it, and REQUIRE_DESKTOP skips a test while it holds text.
 */
#include "tests/desktop/XDesktop.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "tests/dialogs/TempDir.h"
#include "tests/link/ChildProcess.h"

namespace xdesktop {

namespace {

constexpr char kXvfb[] = "/usr/bin/Xvfb";
constexpr char kOpenbox[] = "/usr/bin/openbox";
constexpr char kXprop[] = "/usr/bin/xprop";
constexpr int kStartMs = 10000;
constexpr int kOpenboxStartMs = 4000;
constexpr int kOpenboxAttempts = 3;

std::string missing = "the desktop was not started";
std::string display;

class Desktop : public testing::Environment {
 public:
  void SetUp() override {
    for (const char* program : {kXvfb, kOpenbox, kXprop}) {
      if (access(program, X_OK) != 0) {
        missing = std::string(program) +
                  " is not installed: the tests of a real desktop need Xvfb, openbox and "
                  "x11-utils (bash scripts/setup.sh installs them)";
        return;
      }
    }
    // Xvfb picks a free display and writes its number on the descriptor named.
    xvfb_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kXvfb, "-displayfd", "1", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"},
        "/dev/null");
    std::string number;
    if (!xvfb_->ReadLine(&number, kStartMs) || number.empty()) {
      missing = "Xvfb did not start";
      return;
    }
    display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    // A window manager that loses a race at its start is started again.
    const std::string log = logDir_.path + "/openbox.log";
    // Up to three tries of four seconds each. A failed try resets the pointer, so a null openbox_
    // after the loop means that none succeeded.
    for (int attempt = 0; attempt < kOpenboxAttempts; ++attempt) {
      openbox_ =
          std::make_unique<ChildProcess>(std::vector<std::string>{kOpenbox, "--sm-disable"}, log);
      if (WindowManagerRuns()) break;
      openbox_.reset();
    }
    if (!openbox_) {
      std::ifstream in(log);
      missing = "openbox did not take the display: " +
                std::string(std::istreambuf_iterator<char>(in), {});
      return;
    }
    missing.clear();
  }

  static bool WindowManagerRuns() {
    // A running window manager sets this property on the root window, so its presence shows that
    // openbox has taken over.
    return Prints(std::string(kXprop) + " -root _NET_SUPPORTING_WM_CHECK", "window id",
                  kOpenboxStartMs);
  }

  void TearDown() override {
    // The window manager is a client of the server, so it goes first.
    openbox_.reset();
    xvfb_.reset();
  }

 private:
  std::unique_ptr<ChildProcess> xvfb_;
  std::unique_ptr<ChildProcess> openbox_;
  TempDir logDir_;
};

// Runs during static initialisation, so the environment is registered before the tests run;
// GoogleTest then owns and deletes it.
const bool registered = [] {
  testing::AddGlobalTestEnvironment(new Desktop());
  return true;
}();

}  // namespace

// A timeout of zero or less returns false without running the command. The deadline is checked
// only between runs, so a slow command can overrun it.
bool Prints(const std::string& command, const std::string& wanted, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
      char chunk[256];
      size_t got = 0;
      while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
      pclose(pipe);
    }
    if (out.find(wanted) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

const std::string& Missing() { return missing; }
const std::string& Display() { return display; }

}  // namespace xdesktop
