#pragma once
// A fixture with the program's main window made as start-up makes it from a command line,
// the settings store in a file of the test's own, and every message box recorded instead of
// shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/CApp.h"
#include "platform/TestHooks.h"
#include "tests/dialogs/TempDir.h"

class ModemSim;
struct WindowState;

// The client area's pixels, row by row.
inline std::vector<COLORREF> Picture(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) pixels.push_back(plat::test::WindowPixel(window, x, y));
  }
  return pixels;
}

class AppWindowTest : public testing::Test {
 public:
  // Runs `drive` on the next modal dialog once it is up.
  static void OnDialog(std::function<void(HWND dialog)> drive);

 protected:
  void SetUp() override;
  void TearDown() override;

  // Start-up's steps for this command line: globals, title, the window of the given outer
  // size. Returns the window, or null when its creation was refused.
  HWND Open(const char* commandLine, int width = 640, int height = 480);
  // Starts real-time update from the menu with a short poll period (it only paces the test).
  void StartFromMenu(int pollPeriodMs = 100);
  // Names the modem, starts from the menu and waits until the first frame is drawn.
  bool RunAgainst(const ModemSim& sim);

  void Command(int id) { SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  bool Grayed(int id) const;
  bool Checked(int id) const;
  std::string Title() const;
  CScope& Scope() const { return *MainApp->scope; }
  // Handles messages until `until` holds, for at most maxMs.
  static bool WaitFor(const std::function<bool()>& until, int maxMs = 10000);
  // Whether the client area shows the gray title band of a drawn frame, or is plain black.
  bool ShowsFrame() const;
  bool ShowsBlack() const;
  // Asserts the state table's columns, and the two printing items, which stay grayed from
  // creation to exit.
  void ExpectState(const WindowState& state) const;

  // The boxes shown so far, as "caption|text".
  std::vector<std::string> BoxTexts() const;

  TempDir dir;
  std::string registryPath = dir.path + "/Savro.reg";
  HWND window = nullptr;
  std::vector<plat::test::MessageBoxCall> boxes;
};

// The state table's columns for one state.
struct WindowState {
  int connected;
  int timerRunning;
  bool startGrayed;
  bool stopGrayed;
  bool statsChecked;
};
