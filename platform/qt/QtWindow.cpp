#include "platform/qt/QtWindow.h"

#include <algorithm>

#include "platform/qt/MessageLoop.h"

namespace plat::qt {

std::vector<QtWindow*>& AllWindows() {
  static auto* windows = new std::vector<QtWindow*>();
  return *windows;
}

QtWindow::QtWindow(Kind kind) : kind_(kind) { AllWindows().push_back(this); }

QtWindow* QtWindow::From(HWND window) {
  auto* qtWindow = dynamic_cast<QtWindow*>(window);
  return qtWindow && qtWindow->alive_ ? qtWindow : nullptr;
}

LRESULT QtWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!alive_) return 0;
  return Handle(message, wParam, lParam);
}

void QtWindow::Destroy() {
  if (!alive_ || destroying_) return;
  destroying_ = true;
  Handle(WM_DESTROY, 0, 0);
  for (QtWindow* child : AllWindows()) {
    // Controls and the dialogs it owns go with a window.
    if (child->alive_ && child->parent == this && child->kind_ != Kind::kDesktop) child->Destroy();
  }
  OnDestroyed();
  ForgetWindow(this);
  alive_ = false;
  if (QWidget* widget = Outer()) {
    widget->hide();
    // A control may be destroyed from its own signal; its dialog's deletion takes it anyway.
    // Top-level windows are destroyed from the layer's loops, never from their own events.
    if (kind_ == Kind::kControl) {
      widget->deleteLater();
    } else {
      delete widget;
    }
  }
}

int LiveTopLevelCount() {
  return static_cast<int>(std::count_if(AllWindows().begin(), AllWindows().end(), [](QtWindow* w) {
    return w->alive() &&
           (w->kind() == QtWindow::Kind::kMain || w->kind() == QtWindow::Kind::kDialog);
  }));
}

QRect OuterRect(const QtWindow* window) {
  QWidget* widget = window->Outer();
  if (!widget) return QRect();
  if (widget->isWindow()) return widget->frameGeometry();
  return widget->geometry();
}

}  // namespace plat::qt
