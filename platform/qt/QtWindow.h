#pragma once
// The base of every window the layer makes (main windows, dialogs, controls, the desktop).
// A window object outlives its destruction as an empty shell, so that a stale handle is only
// a window that no longer exists (IsWindow false, messages answered 0), never freed memory.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/Objects.h"
#include "platform/Window.h"

namespace plat::qt {

class QtWindow : public WindowObj {
 public:
  enum class Kind { kMain, kDialog, kControl, kDesktop };
  explicit QtWindow(Kind kind);
  ~QtWindow() override = default;
  QtWindow(const QtWindow&) = delete;
  QtWindow& operator=(const QtWindow&) = delete;

  // A live window of the layer behind a handle, or null.
  static QtWindow* From(HWND window);

  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) final;
  virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The default processing of a message (DefWindowProcA).
  virtual LRESULT Default(UINT, WPARAM, LPARAM) { return 0; }
  // The widget whose geometry is the window's outer rectangle.
  virtual QWidget* Outer() const = 0;
  // The widget whose area is the client area.
  virtual QWidget* Client() const { return Outer(); }
  // Sends WM_DESTROY, destroys the children, then the widget; the shell stays.
  void Destroy();
  virtual bool NeedsPaint() const { return false; }

  Kind kind() const { return kind_; }
  bool alive() const { return alive_; }
  bool destroying() const { return destroying_; }

  LONG_PTR userData = 0;
  QtWindow* parent = nullptr;  // a control's dialog, a dialog's owner
  int controlId = 0;

 protected:
  // What a kind of window does between WM_DESTROY and its widget's deletion.
  virtual void OnDestroyed() {}

 private:
  Kind kind_;
  bool alive_ = true;
  bool destroying_ = false;
};

// Every window ever made, in order of making (the dead ones too).
std::vector<QtWindow*>& AllWindows();
// Live top-level windows (main windows and dialogs).
int LiveTopLevelCount();

// The outer rectangle of a window in screen coordinates; for a control, in its dialog.
QRect OuterRect(const QtWindow* window);

}  // namespace plat::qt
