// The test hooks of platform/TestHooks.h: a library of its own that only the tests link (it
// synthesises input with Qt's test library); the program has the hook points alone
// (platform/qt/Hooks.h).
#include "platform/TestHooks.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>

#include "platform/Gdi.h"
#include "platform/qt/Controls.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/Hooks.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageLoop.h"
#include "platform/qt/QtSupport.h"

namespace plat::test {

using qt::QtWindow;

// The setters store into the one Hooks object the program consults, and each replaces the function
// set before.
void SetMessageBoxHook(std::function<int(const MessageBoxCall&)> hook) {
  qt::TheHooks().messageBox = std::move(hook);
}
void SetDialogHook(std::function<void(HWND)> hook) { qt::TheHooks().dialog = std::move(hook); }
void SetFileOpenHook(std::function<BOOL(OPENFILENAMEA&)> hook) {
  qt::TheHooks().fileOpen = std::move(hook);
}
void SetPrintDlgHook(std::function<BOOL(PRINTDLGA&)> hook) {
  qt::TheHooks().printDlg = std::move(hook);
}
void SetFileSaveHook(std::function<BOOL(OPENFILENAMEA&)> hook) {
  qt::TheHooks().fileSave = std::move(hook);
}
// While this is set, TrackPopupMenuResource returns the hook's answer and shows no menu; an empty
// function brings the real menu back.
void SetPopupMenuHook(std::function<UINT(const PopupMenuCall&)> hook) {
  qt::TheHooks().popupMenu = std::move(hook);
}
// Assigning a default object drops all the hooks at once. A hook that captures a test's locals
// must be cleared before they go out of scope.
void ClearHooks() { qt::TheHooks() = qt::Hooks(); }

namespace {

// Delivers a key press, without a release, before returning. It asks the dialog for its own focus
// widget, so the dialog need not be the active window. Qt passes a key the widget ignores on to
// its parents, which is how Enter and Escape can reach the dialog.
void SendKey(HWND dialog, int key) {
  QtWindow* window = QtWindow::From(dialog);
  if (!window || !window->Outer()) return;
  QWidget* target = window->Outer()->focusWidget();
  if (!target) target = window->Outer();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

}  // namespace

// An unknown dialog or control identifier does nothing and is not reported.
void PressButton(HWND dialog, int id) {
  if (qt::DialogWindow* window = qt::DialogWindow::From(dialog)) {
    if (QtWindow* control = window->FindControl(id)) qt::ClickControl(control);
  }
}

void PressEnter(HWND dialog) { SendKey(dialog, Qt::Key_Return); }
void PressEscape(HWND dialog) { SendKey(dialog, Qt::Key_Escape); }

void PressTab(HWND dialog) { SendKey(dialog, Qt::Key_Tab); }

// Looks for the live child of the dialog that holds the keyboard focus; null when there is none.
HWND FocusedControl(HWND dialog) {
  QtWindow* window = QtWindow::From(dialog);
  if (!window || !window->Outer()) return nullptr;
  QWidget* focus = window->Outer()->focusWidget();
  for (QtWindow* control : qt::AllWindows()) {
    if (!control->alive() || control->parent != window || !focus) continue;
    QWidget* widget = control->Outer();
    // The focus may sit on a widget inside the control, such as the edit field of a combo box, so
    // ancestors count too.
    if (widget == focus || widget->isAncestorOf(focus)) return control;
  }
  return nullptr;
}

namespace {

Qt::Key ToQtKey(UINT key) {
  // Letters are found by their distance from A: 'C' is 2 further on and gives Qt::Key_C.
  // Lower-case codes are outside this range.
  if (key >= 'A' && key <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (key - 'A'));
  switch (key) {
    case VK_TAB:
      return Qt::Key_Tab;
    case VK_RETURN:
      return Qt::Key_Return;
    case VK_MENU:
      return Qt::Key_Alt;
    case VK_ESCAPE:
      return Qt::Key_Escape;
    case VK_LEFT:
      return Qt::Key_Left;
    case VK_UP:
      return Qt::Key_Up;
    case VK_RIGHT:
      return Qt::Key_Right;
    case VK_DOWN:
      return Qt::Key_Down;
    case VK_F10:
      return Qt::Key_F10;
    default:
      // PressKey takes this as a sign to send nothing.
      return Qt::Key_unknown;
  }
}

// Where the window system sends keys: the focus window, else the given window's own. A
// focus window no longer shown (a list just closed, whose focus the toolkit gives back only
// when the window system's event for it comes) takes no keys: the given window does.
QWindow* KeyWindow(HWND window) {
  QWindow* focus = QGuiApplication::focusWindow();
  if (focus && focus->isVisible()) return focus;
  QtWindow* qtWindow = QtWindow::From(window);
  if (!qtWindow || !qtWindow->Outer()) return nullptr;
  // A top-level widget has no QWindow until its native window is made, so this can be null as
  // well.
  return qtWindow->Outer()->window()->windowHandle();
}

qt::MainWindow* MainOf(HWND window) {
  return dynamic_cast<qt::MainWindow*>(QtWindow::From(window));
}

// Null for anything but a live main window, and when that window has no menu; callers test for it.
MenuObj* MenuOf(HWND window) {
  qt::MainWindow* main = MainOf(window);
  return main ? main->menu() : nullptr;
}

}  // namespace

// Takes a client point and gives the event its screen position too, which the client widget puts
// into the message. The message is only queued here, so a test must pump messages to see its
// effect.
void RightClickWindow(HWND window, int x, int y) {
  qt::MainWindow* main = MainOf(window);
  if (!main) return;
  QWidget* client = main->Client();
  const QPoint local(x, y);
  QContextMenuEvent event(QContextMenuEvent::Mouse, local, client->mapToGlobal(local));
  QApplication::sendEvent(client, &event);
}

// Sends the key straight to a widget without modifiers, whereas PressKey goes through the window,
// where Qt also tries shortcuts.
void PressWindowKey(HWND window, WPARAM virtualKey) {
  qt::MainWindow* main = MainOf(window);
  if (!main) return;
  // A virtual key missing from the client's table is sent as the letter A with its text, standing
  // for ordinary typing.
  int key = Qt::Key_A;
  for (const auto& [vk, qtKey] : qt::kClientKeys) {
    if (vk == virtualKey) key = qtKey;
  }
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? "a" : "");
  // Where the toolkit delivers a key typed into the window: its focus widget.
  QWidget* target = main->Outer()->focusWidget();
  QApplication::sendEvent(target ? target : main->Outer(), &press);
}

// Does nothing without a window to take the key or for a key that ToQtKey does not know.
void PressKey(HWND window, UINT key, UINT modifiers) {
  QWindow* target = KeyWindow(window);
  const Qt::Key qtKey = ToQtKey(key);
  if (!target || qtKey == Qt::Key_unknown) return;
  if (key == VK_MENU) {
    // Alt alone: its press carries the modifier it makes, its release none.
    QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
    // The window is looked up again because the press may have moved the focus.
    QTest::keyRelease(KeyWindow(window), Qt::Key_Alt, Qt::NoModifier);
    return;
  }
  // The flags combine: 'S' with kControlKey and kShiftKey is clicked as Ctrl+Shift+S.
  Qt::KeyboardModifiers held;
  if (modifiers & kShiftKey) held |= Qt::ShiftModifier;
  if (modifiers & kControlKey) held |= Qt::ControlModifier;
  if (modifiers & kAltKey) held |= Qt::AltModifier;
  QTest::keyClick(target, qtKey, held);
}

// Activity belongs to the top-level window, so a control counts as active when its dialog is.
bool WindowActive(HWND window) {
  QtWindow* qtWindow = QtWindow::From(window);
  return qtWindow && qtWindow->Outer() && qtWindow->Outer()->window()->isActiveWindow();
}

// The click is delivered to the top-level window, and Qt finds the widget under it as for a real
// mouse.
void ClickAt(HWND window, int x, int y) {
  QtWindow* qtWindow = QtWindow::From(window);
  if (!qtWindow || !qtWindow->Client()) return;
  QWidget* top = qtWindow->Outer()->window();
  // The test's point is in client coordinates and the click needs the top-level window's: with the
  // client area 20 pixels down, (5, 5) becomes (5, 25).
  const QPoint point = qtWindow->Client()->mapTo(top, QPoint(x, y));
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

namespace {

// The top-level window's handle and a client point in its coordinates.
QWindow* TopOf(HWND window, int x, int y, QPoint* point) {
  // Without a live window or client widget the result is null and the caller's point stays
  // untouched.
  QtWindow* qtWindow = QtWindow::From(window);
  if (!qtWindow || !qtWindow->Client()) return nullptr;
  QWidget* top = qtWindow->Outer()->window();
  *point = qtWindow->Client()->mapTo(top, QPoint(x, y));
  return top->windowHandle();
}

}  // namespace

// Both ends are mapped before the button goes down, so a failed lookup cannot leave it pressed.
void DragMouse(HWND window, int x0, int y0, int x1, int y1, int steps) {
  QPoint from, to;
  QWindow* top = TopOf(window, x0, y0, &from);
  if (!top || !TopOf(window, x1, y1, &to)) return;
  QTest::mousePress(top, Qt::LeftButton, Qt::NoModifier, from);
  // At least one move is made, which also keeps the division below from dividing by zero.
  steps = std::max(steps, 1);
  // Multiplying before dividing makes the last move land exactly on the end point. From (10, 10)
  // to (50, 30) in 4 steps the moves go to (20, 15), (30, 20), (40, 25) and (50, 30).
  for (int k = 1; k <= steps; ++k) QTest::mouseMove(top, from + (to - from) * k / steps);
  QTest::mouseRelease(top, Qt::LeftButton, Qt::NoModifier, to);
}

void MoveMouse(HWND window, int x, int y) {
  QPoint point;
  if (QWindow* top = TopOf(window, x, y, &point)) QTest::mouseMove(top, point);
}

// The delta is in Qt's eighths of a degree, so 120 is one notch of a usual wheel, and positive
// turns away from the user. The event goes directly to the client widget, which ignores a delta of
// 0.
void TurnWheel(HWND window, int x, int y, int delta) {
  QtWindow* qtWindow = QtWindow::From(window);
  if (!qtWindow || !qtWindow->Client()) return;
  QWidget* client = qtWindow->Client();
  const QPointF local(x, y);
  QWheelEvent event(local, client->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(client, &event);
}

void SetClipboardText(const char* text) {
  // The clipboard needs the application object, which may not exist if no window has been made
  // yet.
  qt::EnsureApp();
  QGuiApplication::clipboard()->setText(qt::FromText(text));
}

// Any popup can be the active one, so it must also belong to the bar, by descent or as the menu of
// one of its titles. The context menu does not count.
bool MenuOpen(HWND window) {
  MenuObj* menu = MenuOf(window);
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu || !popup) return false;
  return menu->bar->isAncestorOf(popup) ||
         (popup->menuAction() && menu->bar->actions().contains(popup->menuAction()));
}

// The bar can be in use with no menu open: a title is highlighted, or the bar has the keyboard
// focus.
bool MenuBarActive(HWND window) {
  MenuObj* menu = MenuOf(window);
  return menu && (menu->bar->activeAction() || menu->bar->hasFocus());
}

// Every title inside the bar, and the right-hand titles after the end of the left-hand ones.
bool MenuBarFits(HWND window) {
  MenuObj* menu = MenuOf(window);
  if (!menu) return false;
  // One past the right edge of the furthest left-hand title. QRect::right() is the last pixel
  // inside, hence the + 1 below: a title at 0 that is 40 wide gives 40, where a right-hand title
  // may start.
  int leftEnd = 0;
  bool right = false;
  for (QAction* action : menu->bar->actions()) {
    // Tested before separators are skipped, so the right-hand part may start with a separator.
    // Without a rightStart all titles count as left-hand.
    if (action == menu->rightStart) right = true;
    if (action->isSeparator()) continue;
    const QRect title = menu->bar->actionGeometry(action);
    // An empty rectangle means that the bar has given the title no place.
    if (title.isEmpty() || !menu->bar->rect().contains(title)) return false;
    if (!right) leftEnd = std::max(leftEnd, title.right() + 1);
    if (right && title.left() < leftEnd) return false;
  }
  return true;
}

// The text is the action's own, with any '&' that marks its access key. It is empty when no title
// is highlighted.
std::string HighlightedMenuTitle(HWND window) {
  MenuObj* menu = MenuOf(window);
  QAction* active = menu ? menu->bar->activeAction() : nullptr;
  return active ? qt::ToText(active->text()).toStdString() : std::string();
}

namespace {

// Compares the whole text, '&' marks included, and returns the first match. A null menu is
// accepted, so callers can pass the result of MenuOf directly.
QAction* MenuTitle(MenuObj* menu, const char* title) {
  if (!menu) return nullptr;
  for (QAction* action : menu->bar->actions()) {
    if (!action->isSeparator() && qt::ToText(action->text()) == title) return action;
  }
  return nullptr;
}

}  // namespace

// The rectangle is in the bar's coordinates, and all zeros when there is no such title.
RECT MenuTitleRect(HWND window, const char* title) {
  MenuObj* menu = MenuOf(window);
  QAction* action = MenuTitle(menu, title);
  if (!action) return RECT{0, 0, 0, 0};
  const QRect r = menu->bar->actionGeometry(action);
  // A RECT ends one past its last pixel, while QRect::right() is the last pixel itself, so the
  // width is added instead: a title at 10 that is 40 wide ends at 50.
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int MenuBarWidth(HWND window) {
  MenuObj* menu = MenuOf(window);
  return menu ? menu->bar->width() : 0;
}

// Renders the title and takes its most frequent colour, on the ground that the letters cover fewer
// pixels than what lies behind them.
COLORREF MenuTitleBackground(HWND window, const char* title) {
  MenuObj* menu = MenuOf(window);
  if (QAction* action = MenuTitle(menu, title)) {
    const QImage image = menu->bar->grab(menu->bar->actionGeometry(action)).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
      // The alpha bits are forced on so that pixels of the same colour share one count.
      for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    if (counts.empty()) return CLR_INVALID;
    // In a tie the lowest colour value wins, since the map is sorted and max_element keeps the
    // first.
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return qt::FromColor(QColor(most->first));
  }
  return CLR_INVALID;
}

void PressCloseBox(HWND window) {
  QtWindow* qtWindow = QtWindow::From(window);
  if (!qtWindow) return;
  if (qtWindow->kind() == QtWindow::Kind::kMain) {
    // What the close box asks for, handled at once.
    SendMessageA(window, WM_CLOSE, 0, 0);
  } else if (qtWindow->Outer()) {
    // For a dialog, close() raises the widget's close event, as its close box would.
    qtWindow->Outer()->close();
  }
}

void TypeText(HWND control, const char* text) {
  if (QtWindow* window = QtWindow::From(control)) qt::TypeIntoControl(window, text);
}

namespace {
// The pointer leads into the menu's own items and lasts only as long as the entry, so callers use
// it at once.
MenuObj::Item* MenuItem(HWND window, UINT id) {
  HMENU menu = GetMenu(window);
  if (!menu) return nullptr;
  auto found = menu->items.find(id);
  return found == menu->items.end() ? nullptr : &found->second;
}
}  // namespace

// Returns false for a missing or disabled item, so a test can tell that nothing was chosen. The
// action's handlers run before the return, and the item is not touched after them, as they may
// change the menu.
bool ChooseMenuItem(HWND window, UINT id) {
  MenuObj::Item* item = MenuItem(window, id);
  if (!item || !item->action->isEnabled()) return false;
  item->action->trigger();
  return true;
}

std::string MenuItemText(HWND window, UINT id) {
  MenuObj::Item* item = MenuItem(window, id);
  return item ? qt::ToText(item->action->text()).toStdString() : std::string();
}

bool MenuItemRightJustified(HWND window, UINT id) {
  MenuObj::Item* item = MenuItem(window, id);
  return item && item->right;
}

bool PumpMessages(int maxMs, const std::function<bool()>& until) {
  // A negative time becomes 0, because -1 is what ShowMenu passes to wait until its menu closes.
  return qt::RunLoop(std::max(maxMs, 0), until, false);
}

bool TakeQuit(int* exitCode) { return qt::TakeQuitRequest(exitCode); }

// Reads the window's retained image instead of the screen, so what covers the window does not
// matter.
COLORREF WindowPixel(HWND window, int x, int y) {
  qt::MainWindow* main = MainOf(window);
  if (!main) return CLR_INVALID;
  const QImage& image = main->surface()->Image();
  // QImage::pixel has no valid answer outside the image, so such points are turned away first.
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return CLR_INVALID;
  return qt::FromColor(QColor(image.pixel(x, y)));
}

BOOL SaveWindowImage(HWND window, const char* pngPath) {
  qt::MainWindow* main = MainOf(window);
  if (!main || !pngPath) return FALSE;
  return main->surface()->Image().save(qt::FromText(pngPath), "PNG") ? TRUE : FALSE;
}

// Asks for the length, then for the text, as a program would through messages.
std::string ControlText(HWND control) {
  const LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
  // One byte more than the length leaves room for the closing zero: a text of 5 bytes gets a
  // buffer of 6, and the resize to the 5 copied bytes drops the zero again.
  std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
  const LRESULT copied =
      SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max<LRESULT>(copied, 0)));
  return text;
}

// Qt also counts a control as disabled when a widget around it is.
bool ControlEnabled(HWND control) {
  QtWindow* window = QtWindow::From(control);
  return window && window->Outer() && window->Outer()->isEnabled();
}

// The position is relative to the control's parent widget, not the screen.
RECT ControlRect(HWND control) {
  QtWindow* window = QtWindow::From(control);
  if (!window || !window->Outer()) return RECT{0, 0, 0, 0};
  const QRect r = window->Outer()->geometry();
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// All zeros unless the handle is a live combo box whose list is open.
RECT DropDownRect(HWND combo) {
  QtWindow* window = QtWindow::From(combo);
  auto* box = window ? qobject_cast<QComboBox*>(window->Outer()) : nullptr;
  if (!box || !box->view() || !box->view()->isVisible()) return RECT{0, 0, 0, 0};
  // The view sits inside a popup window of its own, and that window's frame is part of what the
  // user sees.
  QWidget* list = box->view()->window();
  // The popup's position is in screen coordinates and is brought into the combo box's own: a list
  // directly under a box 21 pixels high has its top at 21.
  const QPoint topLeft = box->mapFromGlobal(list->geometry().topLeft());
  return RECT{topLeft.x(), topLeft.y(), topLeft.x() + list->width(), topLeft.y() + list->height()};
}

const char* CurrentCursorName() { return qt::CurrentCursor(); }

int LiveWindowCount() { return qt::LiveTopLevelCount(); }

}  // namespace plat::test
