/*
 * Drives the real main window through its own menu commands and message loop, with the platform's
 * test hooks standing in for the user. SetUp must come first, then Open, which stores the window
 * handle the other helpers act on. Tests then change the scope or send commands, pump messages
 * until a condition holds, and judge the result from menu state, title, pixels and recorded boxes.
 */
#include "AppWindow.h"

#include <cstdlib>

#include "ModemSim.h"
#include "app/Startup.h"
#include "resources/Resources.h"

void AppWindowTest::SetUp() {
  setenv("SAVRO_REGISTRY", registryPath.c_str(), 1);
  plat::test::ClearHooks();
  // The hook captures this fixture, so TearDown has to clear it before the fixture is destroyed.
  plat::test::SetMessageBoxHook([this](const plat::test::MessageBoxCall& call) {
    boxes.push_back(call);
    return IDOK;
  });
  // A window class name can be registered only once per process, while SetUp runs for each test;
  // the static initialiser runs on the first call alone.
  static const bool registered = [] {
    RegisterResources();
    RegisterMainWindowClass(GetModuleInstance());
    return true;
  }();
  ASSERT_TRUE(registered);
}

// Destroying the window deletes the CApp, which asks the message loop to end: that request
// is taken here so that it reaches no later test's loop.
void AppWindowTest::TearDown() {
  // Tests that exit or press the close box leave a stale non-null handle here, hence the IsWindow
  // check.
  if (window && IsWindow(window)) DestroyWindow(window);
  MainApp = nullptr;
  int exitCode = 0;
  plat::test::TakeQuit(&exitCode);
  plat::test::ClearHooks();
  unsetenv("SAVRO_REGISTRY");
}

HWND AppWindowTest::Open(const char* commandLine, int width, int height) {
  // This has to precede WindowTitle, which is given the globals it sets.
  ReadCommandLine(commandLine);
  const CStr title = WindowTitle(AddressGiven, CommandLineAddress);
  window =
      CreateWindowExA(0, kMainClassName, title.buffer, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, width, height, nullptr, nullptr, GetModuleInstance(), nullptr);
  if (window) ShowWindow(window, SW_SHOW);
  return window;
}

void AppWindowTest::StartFromMenu(int pollPeriodMs) {
  Scope().pollPeriodMs = pollPeriodMs;
  Command(IDM_START);
}

bool AppWindowTest::RunAgainst(const ModemSim& sim) {
  Scope().address = sim.Address().c_str();
  StartFromMenu();
  return WaitFor([&] { return ShowsFrame(); });
}

bool AppWindowTest::Grayed(int id) const {
  return (GetMenuState(GetMenu(window), static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) != 0;
}

bool AppWindowTest::Checked(int id) const {
  return (GetMenuState(GetMenu(window), static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

std::string AppWindowTest::Title() const {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

bool AppWindowTest::WaitFor(const std::function<bool()>& until, int maxMs) {
  return plat::test::PumpMessages(maxMs, until);
}

bool AppWindowTest::ShowsFrame() const {
  // One pixel near the top left corner is enough, as it lies in the gray title band.
  return plat::test::WindowPixel(window, 2, 2) == RGB(160, 160, 160);
}

// Every pixel of the client area.
bool AppWindowTest::ShowsBlack() const {
  RECT client{};
  GetClientRect(window, &client);
  for (int y = client.top; y < client.bottom; ++y) {
    for (int x = client.left; x < client.right; ++x) {
      // The first pixel of another colour settles it; an empty client area counts as black.
      if (plat::test::WindowPixel(window, x, y) != RGB(0, 0, 0)) return false;
    }
  }
  return true;
}

void AppWindowTest::OnDialog(std::function<void(HWND dialog)> drive) {
  plat::test::SetDialogHook(std::move(drive));
}

std::vector<std::string> AppWindowTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.caption + "|" + box.text);
  return texts;
}

void AppWindowTest::ExpectState(const WindowState& state) const {
  // A failed ASSERT leaves only this function, before the null pointer is read; the calling test
  // goes on.
  ASSERT_NE(MainApp, nullptr);
  EXPECT_EQ(MainApp->scope->connected, state.connected);
  EXPECT_EQ(MainApp->timerRunning, state.timerRunning);
  EXPECT_EQ(Grayed(IDM_START), state.startGrayed);
  EXPECT_EQ(Grayed(IDM_STOP), state.stopGrayed);
  EXPECT_EQ(Checked(IDM_STATS), state.statsChecked);
  EXPECT_EQ(MainApp->statsChecked, state.statsChecked ? 1 : 0);
  EXPECT_TRUE(Grayed(IDM_PRINTER_SETUP));
  EXPECT_TRUE(Grayed(IDM_PRINT));
}
