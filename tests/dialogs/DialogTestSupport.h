#pragma once
// What the dialog tests share: windows of the layer made for a test, and a fixture with the
// program's resources registered, every hook cleared and a window to own dialogs and boxes.
#include <gtest/gtest.h>

#include "platform/Window.h"

// A window of a class of the test's own, registered on first use.
HWND MakeTestWindow(const char* className, WNDPROC procedure, DWORD style);

// A plain top-level window to own message boxes and dialogs.
struct OwnerWindow {
  OwnerWindow() : window(MakeTestWindow("SavroTestOwner", DefWindowProcA, WS_OVERLAPPEDWINDOW)) {}
  ~OwnerWindow() {
    if (window) DestroyWindow(window);
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;

  HWND window;
};

class HookedTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  OwnerWindow owner;
};
