#pragma once
// The desktop window: the screen, as the parent of windows that have none.
#include "platform/qt/QtWindow.h"

namespace plat::qt {

class DesktopWindow : public QtWindow {
 public:
  DesktopWindow() : QtWindow(Kind::kDesktop) {}
  LRESULT Handle(UINT, WPARAM, LPARAM) override { return 0; }
  QWidget* Outer() const override { return nullptr; }
  static DesktopWindow* Get();
  static QRect ScreenRect();
};

}  // namespace plat::qt
