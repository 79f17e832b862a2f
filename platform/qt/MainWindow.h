#pragma once
// A window of a registered class: a top-level widget with the class menu's bar over a client
// widget. The client area keeps a retained image of its own size that the window's device
// contexts draw into and that the client widget shows. The window procedure receives
// WM_CREATE, WM_SIZE (at creation and at every change of the client size), WM_PAINT when an
// area is invalid and the queue is empty, WM_ERASEBKGND from BeginPaint, WM_COMMAND from the
// menu, WM_TIMER, WM_CLOSE (the close box), WM_DESTROY, and from the client area
// WM_CONTEXTMENU, WM_KEYDOWN and the mouse messages. There are no accelerators: the
// client area holds the keyboard focus and keys typed into it do nothing; the menu bar takes
// Alt with a letter, Alt alone and F10, and gives the focus back when its menu is closed.
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Window.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/Surface.h"

struct MenuObj;

namespace plat::qt {

struct WindowClass {
  std::string name;
  WNDPROC proc;
  UINT style;
  HCURSOR cursor;
  HBRUSH background;
  std::string menuName;
  bool hasMenuName;
  int liveWindows = 0;
};
WindowClass* FindClass(const char* name);
bool AddClass(const WNDCLASSEXA& windowClass);
bool RemoveClass(const char* name);

class MainWindow;

// The keys the client area passes on as WM_KEYDOWN, with the toolkit's key of each.
inline constexpr std::pair<WPARAM, int> kClientKeys[] = {
    {VK_ESCAPE, Qt::Key_Escape}, {VK_SPACE, Qt::Key_Space}, {VK_LEFT, Qt::Key_Left},
    {VK_RIGHT, Qt::Key_Right},   {VK_HOME, Qt::Key_Home},   {VK_END, Qt::Key_End}};

class TopWidget : public QWidget {
 public:
  explicit TopWidget(MainWindow* owner) : owner_(owner) {}

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  MainWindow* owner_;
};

class ClientWidget : public QWidget {
 public:
  ClientWidget(QWidget* parent, MainWindow* owner);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A right click posts WM_CONTEXTMENU; Escape, Space, the arrows left and right, Home and End
  // post WM_KEYDOWN (other keys are left to the window, so the menu bar keeps its own); the
  // left button, the pointer's moves and the wheel post the mouse messages.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  MainWindow* owner_;
};

class MainWindow : public QtWindow {
 public:
  MainWindow(WindowClass* windowClass, const char* title);
  ~MainWindow() override;

  // The steps of creation after the object is made: WM_CREATE, then WM_SIZE. False when the
  // procedure refused (or the window was destroyed meanwhile).
  bool Create(const CREATESTRUCTA& create, int width, int height, int x, int y);

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
  QWidget* Outer() const override { return top_; }
  QWidget* Client() const override { return client_; }
  bool NeedsPaint() const override { return invalid_.has_value(); }

  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Invalidate(const RECT* rect, bool erase);
  HDC BeginPaint(PAINTSTRUCT* paint);
  void EndPaint();
  void Paint();  // WM_PAINT now, when an area is invalid (UpdateWindow)
  // Sets the outer size; lays out the bar and the client; sends WM_SIZE on a new client size.
  // Kept within bounds: no smaller than the frame around the menu bar's titles in one row
  // over one line of the default font, no larger than the desktop in its frame.
  void SetOuterSize(int width, int height);
  void LayOut();
  void FrameKnown();

  HDC NewDc();
  std::shared_ptr<Surface> surface() const { return surface_; }
  MenuObj* menu() const { return menu_; }
  WindowClass* windowClass() const { return class_; }
  QColor BackgroundColor() const;

 protected:
  void OnDestroyed() override;

 private:
  void ClientSizeChanged(int width, int height);
  QSize SmallestInnerSize() const;
  void Erase();

  WindowClass* class_;
  TopWidget* top_;
  ClientWidget* client_;
  MenuObj* menu_ = nullptr;
  std::shared_ptr<Surface> surface_;
  std::optional<QRect> invalid_;
  bool erase_ = false;
  QRect paintRect_;
  int clientWidth_ = -1, clientHeight_ = -1;
  std::optional<QSize> wantedOuter_;
  void* bigIcon_ = nullptr;
  void* smallIcon_ = nullptr;
};

}  // namespace plat::qt
