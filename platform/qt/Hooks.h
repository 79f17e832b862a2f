#pragma once
// The test hooks as the rest of the backend sees them (set through platform/TestHooks.h).
#include <functional>

#include "platform/TestHooks.h"

namespace plat::qt {

struct Hooks {
  std::function<int(const test::MessageBoxCall&)> messageBox;
  std::function<void(HWND)> dialog;
  std::function<BOOL(OPENFILENAMEA&)> fileOpen;
  std::function<BOOL(PRINTDLGA&)> printDlg;
};
Hooks& TheHooks();
// The cursor last set with SetCursor ("IDC_ARROW" at the start).
const char*& CurrentCursor();

}  // namespace plat::qt
