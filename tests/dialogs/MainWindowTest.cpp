/*
 * Builds the main window and its CApp for each test and takes them down again. SetUp points the
 * settings at the test's own file and installs the message box recorder before it creates the
 * window, then takes the CApp from MainApp. TearDown destroys the window and empties the message
 * queue before it drops the hooks.
 */
#include "tests/dialogs/MainWindowTest.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/Startup.h"
#include "resources/Resources.h"

void MainWindowTest::SetUp() {
  setenv("SAVRO_REGISTRY", registryPath.c_str(), 1);
  plat::test::ClearHooks();
  plat::test::SetMessageBoxHook([this](const plat::test::MessageBoxCall& call) {
    boxes.push_back(call);
    return IDOK;
  });
  static const bool registered = [] {
    RegisterResources();
    RegisterMainWindowClass(GetModuleInstance());
    return true;
  }();
  ASSERT_TRUE(registered);
  window = CreateWindowExA(0, kMainClassName, "Savro", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                           nullptr, nullptr, GetModuleInstance(), nullptr);
  ASSERT_NE(window, nullptr);
  app = MainApp;
  ASSERT_NE(app, nullptr);
}

// Destroying the window deletes the CApp, which asks the message loop to end: that request
// is taken here so that it reaches no later test's loop.
void MainWindowTest::TearDown() {
  if (window) DestroyWindow(window);
  MainApp = nullptr;
  // If SetUp failed before there was a window, no quit request is waiting, and without this one
  // GetMessageA would block.
  PostQuitMessage(0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
  plat::test::ClearHooks();
  unsetenv("SAVRO_REGISTRY");
}

void MainWindowTest::OnDialog(std::function<void(HWND dialog)> drive) {
  plat::test::SetDialogHook(std::move(drive));
}

std::string MainWindowTest::SettingsText() const {
  std::ifstream in(registryPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
