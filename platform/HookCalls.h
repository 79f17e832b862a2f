#pragma once
// What the layer's hook points are given: the call that would otherwise wait for a person
// (a message box, a context menu), as a test sees and answers it (platform/TestHooks.h).
#include <string>
#include <vector>

#include "platform/Window.h"

namespace plat {

struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

// One item of a context menu as it would be shown.
struct PopupMenuItem {
  UINT id;  // 0 for a separator
  std::string text;
  bool grayed;
  bool checked;
};
struct PopupMenuCall {
  HWND owner;
  int x, y;  // screen point
  std::vector<PopupMenuItem> items;
};

}  // namespace plat
