#pragma once
// The points where the backend lets a test answer in place of a person: each, when set, is
// called instead of showing the real thing. The program itself never sets them; the tests'
// library (platform/TestHooks.h) does.
#include <functional>

#include "platform/CommonDialogs.h"
#include "platform/HookCalls.h"
#include "platform/Window.h"

namespace plat::qt {

struct Hooks {
  std::function<int(const MessageBoxCall&)> messageBox;
  std::function<void(HWND)> dialog;
  std::function<BOOL(OPENFILENAMEA&)> fileOpen;
  std::function<BOOL(PRINTDLGA&)> printDlg;
  std::function<BOOL(OPENFILENAMEA&)> fileSave;
  std::function<UINT(const PopupMenuCall&)> popupMenu;
};
Hooks& TheHooks();
// The cursor last set with SetCursor ("IDC_ARROW" at the start).
const char*& CurrentCursor();

}  // namespace plat::qt
