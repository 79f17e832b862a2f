// The window calls of platform/Window.h on Qt.
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/Window.h"
#include "platform/qt/Controls.h"
#include "platform/qt/Desktop.h"
#include "platform/Gdi.h"
#include "platform/qt/Hooks.h"
#include "platform/qt/Icons.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageLoop.h"
#include "platform/qt/QtSupport.h"

namespace plat {

using qt::QtWindow;

namespace {

constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorClassHasWindows = 1412;

// Gives null for controls, the desktop and unknown handles alike, and sets no error code, so it
// suits calls that concern main windows alone.
qt::MainWindow* AsMain(HWND window) {
  return dynamic_cast<qt::MainWindow*>(QtWindow::From(window));
}

// The lookup for calls that must report a bad handle: a failed one leaves ERROR_INVALID_HANDLE
// behind, so the caller need only return its failure value.
QtWindow* Live(HWND window) {
  QtWindow* qtWindow = QtWindow::From(window);
  if (!qtWindow) SetLastError(ERROR_INVALID_HANDLE);
  return qtWindow;
}

// A RECT's right and bottom lie one past the last pixel, while QRect::right() is left + width - 1,
// so both are formed from the size. QRect(10, 20, 100, 50) becomes {10, 20, 110, 70}.
RECT ToRect(const QRect& r) {
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

HWND CreateMain(const char* className, const char* title, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  qt::WindowClass* windowClass = qt::FindClass(className);
  if (!windowClass) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  auto* window = new qt::MainWindow(windowClass, title);
  // CREATESTRUCTA lists height before width and y before x, the reverse of the order in which the
  // parameters arrive. All are plain ints, so the compiler would not notice a swap.
  CREATESTRUCTA create{
      param, instance,  menu, parent, height, width, y, x, static_cast<LONG>(style),
      title, className, 0};
  if (!window->Create(create, width, height, x, y)) return nullptr;
  // Showing waits until Create has succeeded, so a window whose creation fails is never shown from
  // here.
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

}  // namespace

// The address of the static byte serves as a unique handle that is never null; its content means
// nothing.
HINSTANCE GetModuleInstance() {
  static char instance;
  return &instance;
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || !windowClass->lpszClassName) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  if (!qt::AddClass(*windowClass)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The counter moves on success alone: the first class gets 0xC000, the next 0xC001. Windows are
  // created by class name, not by this number.
  static ATOM next = 0xC000;
  return next++;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  if (qt::RemoveClass(className)) return TRUE;
  // Removal has failed by now, so a class that can still be found must be one in use; otherwise
  // the name was never registered.
  SetLastError(qt::FindClass(className) ? kErrorClassHasWindows : kErrorCannotFindClass);
  return FALSE;
}

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
  qt::EnsureApp();
  // Control classes leave the ordinary path here: they need no registered class but do need a live
  // parent, while any other name must have gone through RegisterClassExA.
  if (qt::IsControlClass(className)) {
    QtWindow* dialog = Live(parent);
    if (!dialog) return nullptr;
    // For a child control the menu argument carries its numeric id, as in Win32, so the pointer is
    // turned back into an integer and never followed.
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
    return qt::CreateControl(className, title, style, QRect(x, y, width, height), dialog, id);
  }
  return CreateMain(className, title, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND window) {
  QtWindow* qtWindow = Live(window);
  // The desktop is one shared object that GetDesktopWindow hands out again and again, so it must
  // not be destroyed.
  if (!qtWindow || qtWindow->kind() == QtWindow::Kind::kDesktop) return FALSE;
  qtWindow->Destroy();
  return TRUE;
}

BOOL IsWindow(HWND window) { return QtWindow::From(window) != nullptr; }

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QtWindow* qtWindow = QtWindow::From(window);
  return qtWindow ? qtWindow->Default(message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed and queues a message that belongs to no window; only a non-null
  // handle has to be live.
  if (window && !Live(window)) return FALSE;
  qt::EnsureApp();
  qt::PostToQueue(MSG{window, message, wParam, lParam});
  return TRUE;
}

void PostQuitMessage(int exitCode) { qt::PostQuit(exitCode); }

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
  // The -1 for a missing MSG counts as true in a bare while (GetMessageA(...)) loop; only 0, given
  // when NextMessage reports false, ends such a loop.
  if (!msg) return -1;
  return qt::NextMessage(msg) ? TRUE : FALSE;
}

// FALSE tells the caller that no character message was produced from this one.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) { return msg ? qt::Dispatch(*msg) : 0; }

BOOL ShowWindow(HWND window, int show) {
  QtWindow* qtWindow = Live(window);
  if (!qtWindow || !qtWindow->Outer()) return FALSE;
  QWidget* widget = qtWindow->Outer();
  // Read before the change, because the result reports the earlier visibility and not success:
  // showing a hidden window returns FALSE.
  const bool wasVisible = widget->isVisible();
  if (show == 0) {
    widget->hide();
  } else {
    widget->show();
    // Has to follow show(), since Qt learns the window manager's frame only once a window is on
    // screen.
    if (auto* main = AsMain(window)) main->FrameKnown();
  }
  return wasVisible ? TRUE : FALSE;
}

// Paints within the call instead of queueing a message, so the drawing code runs before this
// returns.
BOOL UpdateWindow(HWND window) {
  qt::MainWindow* main = AsMain(window);
  if (!main) return FALSE;
  main->Paint();
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  QtWindow* qtWindow = Live(window);
  if (!qtWindow || !qtWindow->Outer()) return FALSE;
  // The result is the state before the call: TRUE means that the window had been disabled.
  const bool wasDisabled = !qtWindow->Outer()->isEnabled();
  qtWindow->Outer()->setEnabled(enable != FALSE);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  QtWindow* qtWindow = QtWindow::From(window);
  // Qt counts a child widget as disabled when its parent is, so a control inside a disabled dialog
  // answers FALSE even if it was never disabled itself.
  return qtWindow && qtWindow->Outer() && qtWindow->Outer()->isEnabled() ? TRUE : FALSE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, void*) {
  if (window && !Live(window)) return 0;
  return qt::StartTimer(window, id, periodMs);
}

BOOL KillTimer(HWND window, UINT_PTR id) { return qt::StopTimer(window, id) ? TRUE : FALSE; }

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  qt::MainWindow* main = AsMain(window);
  if (!main) return FALSE;
  main->Invalidate(rect, erase != FALSE);
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  qt::MainWindow* main = AsMain(window);
  return main ? main->BeginPaint(paint) : nullptr;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  // Ends the life of the DC in the PAINTSTRUCT, so painting code must neither delete it nor keep
  // it. The window is told only after the DC is gone.
  if (paint && paint->hdc) DeleteDC(paint->hdc);
  if (qt::MainWindow* main = AsMain(window)) main->EndPaint();
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  QtWindow* qtWindow = Live(window);
  if (!qtWindow || !rect) return FALSE;
  if (qtWindow->kind() == QtWindow::Kind::kDesktop) {
    *rect = ToRect(qt::DesktopWindow::ScreenRect());
    return TRUE;
  }
  QRect outer = qt::OuterRect(qtWindow);
  if (qtWindow->kind() == QtWindow::Kind::kControl && qtWindow->Outer()) {
    // A child widget's own geometry is relative to its parent, but callers expect screen
    // coordinates, so the corner is mapped to the screen and the size kept.
    outer.moveTopLeft(qtWindow->Outer()->mapToGlobal(QPoint(0, 0)));
  }
  *rect = ToRect(outer);
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  QtWindow* qtWindow = Live(window);
  if (!qtWindow || !point || !qtWindow->Client()) return FALSE;
  const QPoint local = qtWindow->Client()->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{local.x(), local.y()};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  QtWindow* qtWindow = Live(window);
  if (!qtWindow || !rect) return FALSE;
  if (qtWindow->kind() == QtWindow::Kind::kDesktop) {
    const QRect screen = qt::DesktopWindow::ScreenRect();
    *rect = RECT{0, 0, screen.width(), screen.height()};
    return TRUE;
  }
  // The origin is always 0, 0. A window with no client widget yields an empty rectangle and still
  // succeeds.
  QWidget* client = qtWindow->Client();
  *rect = RECT{0, 0, client ? client->width() : 0, client ? client->height() : 0};
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  QtWindow* qtWindow = Live(window);
  if (!qtWindow || !qtWindow->Outer()) return FALSE;
  QWidget* widget = qtWindow->Outer();
  if (!(flags & SWP_NOMOVE)) widget->move(x, y);
  if (!(flags & SWP_NOSIZE)) {
    if (auto* main = AsMain(window)) {
      main->SetOuterSize(cx, cy);
    } else {
      // cx and cy include the frame but QWidget::resize does not, so the frame is taken off first.
      // With a frame 16 wide and 39 high, a request for 500 x 400 resizes the widget to 484 x 361;
      // a request smaller than the frame stops at 0.
      const QSize frame = widget->frameGeometry().size() - widget->size();
      widget->resize(std::max(0, cx - frame.width()), std::max(0, cy - frame.height()));
    }
  }
  if (!(flags & SWP_NOZORDER)) qt::RaiseWindow(widget);
  return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL SetWindowTextA(HWND window, const char* text) {
  if (!Live(window)) return FALSE;
  // Travels as a message, so the window's own handling of WM_SETTEXT decides what happens to the
  // text.
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, char* buffer, int maxCount) {
  // The count is cast to the unsigned WPARAM below, where a negative value would turn into a huge
  // buffer size.
  if (!Live(window) || maxCount <= 0) return 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(buffer)));
}

HWND GetParent(HWND window) {
  QtWindow* qtWindow = Live(window);
  return qtWindow ? qtWindow->parent : nullptr;
}

HWND GetDesktopWindow() {
  qt::EnsureApp();
  return qt::DesktopWindow::Get();
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  QtWindow* qtWindow = Live(window);
  if (!qtWindow || index != GWLP_USERDATA) return 0;
  return qtWindow->userData;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  QtWindow* qtWindow = Live(window);
  // The user data is the one slot kept. A 0 result is ambiguous: it may be the previous value or a
  // refused index.
  if (!qtWindow || index != GWLP_USERDATA) return 0;
  const LONG_PTR previous = qtWindow->userData;
  qtWindow->userData = value;
  return previous;
}

// Menus.

HMENU GetMenu(HWND window) {
  qt::MainWindow* main = AsMain(window);
  return main ? main->menu() : nullptr;
}

namespace {
// The pointer leads into the menu's own entry, so changes made through it are changes to the menu.
MenuObj::Item* FindItem(HMENU menu, UINT id) {
  if (!menu) return nullptr;
  auto found = menu->items.find(id);
  return found == menu->items.end() ? nullptr : &found->second;
}
}  // namespace

DWORD EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  MenuObj::Item* item = FindItem(menu, id);
  if (!item) return kMenuItemMissing;
  const UINT previous = item->state & (MF_GRAYED | MF_DISABLED);
  // Replaces the grayed and disabled bits and keeps the check mark. A state of MF_CHECKED |
  // MF_GRAYED with flags 0 becomes MF_CHECKED, and the call returns MF_GRAYED.
  qt::SetItemState(*item, (item->state & MF_CHECKED) | (flags & (MF_GRAYED | MF_DISABLED)));
  return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags) {
  MenuObj::Item* item = FindItem(menu, id);
  if (!item) return kMenuItemMissing;
  const UINT previous = item->state & MF_CHECKED;
  // The mirror of EnableMenuItem: just the check bit changes, so a grayed item stays grayed when
  // it is checked.
  qt::SetItemState(*item, (item->state & ~MF_CHECKED) | (flags & MF_CHECKED));
  return previous;
}

UINT GetMenuState(HMENU menu, UINT id, UINT) {
  MenuObj::Item* item = FindItem(menu, id);
  return item ? item->state : kMenuItemMissing;
}

// Message boxes.

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  qt::Hooks& hooks = qt::TheHooks();
  // An installed hook answers in place of the dialog, before this function asks for an application
  // object. Null strings reach it as empty ones.
  if (hooks.messageBox) {
    return hooks.messageBox(MessageBoxCall{owner, text ? text : "", caption ? caption : "", type});
  }
  qt::EnsureApp();
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The mask keeps only the icon bits, so button and modality flags in type cannot disturb the
  // match.
  switch (type & 0xF0) {
    case MB_ICONERROR:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONWARNING:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONINFORMATION:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QtWindow* ownerWindow = QtWindow::From(owner);
  QWidget* parent = ownerWindow ? ownerWindow->Outer() : nullptr;
  QMessageBox box(icon, caption ? qt::FromText(caption) : QStringLiteral("Error"),
                  qt::FromText(text), QMessageBox::Ok, parent);
  box.setWindowModality(Qt::ApplicationModal);
  // The lambdas hold this flag by reference and the box is on the stack too; both stay valid
  // because the function does not return until the loop below has ended.
  bool finished = false;
  QObject::connect(&box, &QMessageBox::finished, [&finished] { finished = true; });
  box.show();
  qt::RunLoop(
      -1, [&finished] { return finished; }, true);
  return IDOK;
}

// Cursors, icons and metrics.

HCURSOR LoadCursorA(HINSTANCE, const char* name) {
  static CursorObj arrow{"IDC_ARROW", Qt::ArrowCursor};
  static CursorObj wait{"IDC_WAIT", Qt::WaitCursor};
  // Names are compared as pointers, not as text, so only the IDC constants themselves match. The
  // static objects keep the returned handles valid for later calls.
  if (name == IDC_ARROW) return &arrow;
  if (name == IDC_WAIT) return &wait;
  SetLastError(ERROR_INVALID_DATA);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  static HCURSOR current = LoadCursorA(nullptr, IDC_ARROW);
  const HCURSOR previous = current;
  // A null cursor only asks for the current one; nothing is changed or hidden.
  if (!cursor) return previous;
  current = cursor;
  qt::CurrentCursor() = cursor->name;
  // Qt stacks override cursors, so earlier ones are all popped before a new one goes on. The arrow
  // is represented by having no override, which lets widgets show their own cursors.
  qt::EnsureApp();
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (cursor->shape != Qt::ArrowCursor) QGuiApplication::setOverrideCursor(QCursor(cursor->shape));
  return previous;
}

void* LoadImageA(HINSTANCE, const char* name, UINT type, int cx, int cy, UINT) {
  const IconTemplate* icon = type == IMAGE_ICON ? FindIconResource(name) : nullptr;
  if (!icon) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The QPixmap made below needs the application object to exist.
  qt::EnsureApp();
  QImage image = qt::IconImage(*icon);
  // Scaling needs both sizes positive; otherwise the icon keeps its stored size. The aspect ratio
  // is not preserved.
  if (cx > 0 && cy > 0)
    image = image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return new IconObj{QPixmap::fromImage(image)};
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXSCREEN:
      // Without the application there is no primary screen, and ScreenRect would answer with its
      // fallback size.
      qt::EnsureApp();
      return qt::DesktopWindow::ScreenRect().width();
    case SM_CYSCREEN:
      qt::EnsureApp();
      return qt::DesktopWindow::ScreenRect().height();
    default:
      return 0;
  }
}

// On a scripted clock the time slept passes at once, as nothing else runs meanwhile.
void Sleep(DWORD ms) {
  if (ScriptedClock* scripted = ScriptedLayerClock()) {
    scripted->Advance(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(LayerClock().NowMs()); }

// Unlike Sleep, this runs the message loop while it waits, so handlers can run, and change the
// caller's state, before it returns.
void SleepPumping(DWORD ms) { qt::RunLoop(static_cast<int>(ms), {}, false); }

}  // namespace plat

namespace plat::qt {

DesktopWindow* DesktopWindow::Get() {
  // Never deleted, so the handle stays valid even while other static objects are torn down.
  static auto* desktop = new DesktopWindow();
  return desktop;
}

QRect DesktopWindow::ScreenRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QImage IconImage(const IconTemplate& icon) {
  QImage image(icon.width, icon.height, QImage::Format_ARGB32);
  for (int y = 0; y < icon.height; ++y) {
    // Pixels are stored row by row: in an icon 16 wide, x = 3, y = 2 reads entry 35. argb must
    // hold width * height entries.
    for (int x = 0; x < icon.width; ++x) image.setPixel(x, y, icon.argb[y * icon.width + x]);
  }
  return image;
}

}  // namespace plat::qt
