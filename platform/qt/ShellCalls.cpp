// The context menu and the picture of the client area (platform/PopupMenu.h), and the client
// area's right click, keys and mouse.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdint>
#include <utility>

#include "platform/CommonDialogs.h"
#include "platform/PopupMenu.h"
#include "platform/Resources.h"
#include "platform/qt/Hooks.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageLoop.h"
#include "platform/qt/QtSupport.h"

namespace plat::qt {

namespace {

// QtWindow::From has already turned a destroyed window into null, so null here means no live
// window or one that is not a main window; dialogs and controls fail the cast.
MainWindow* MainOf(HWND window) { return dynamic_cast<MainWindow*>(QtWindow::From(window)); }

// The state an item shows: the window's own item of the same identifier, else the template's.
UINT ShownState(HWND window, const MenuItemTemplate& item) {
  // Asking by identifier lets the context menu follow what the window's own menu has grayed or
  // checked. The template's flags count only when that menu has no such item, and then just these
  // two bits are kept.
  const UINT state = GetMenuState(GetMenu(window), item.id, MF_BYCOMMAND);
  return state == kMenuItemMissing ? item.flags & (MF_GRAYED | MF_CHECKED) : state;
}

// Takes the direct children of the popup and does not descend into nested ones. A separator
// becomes an entry with identifier 0, which is how ShowMenu recognises it.
std::vector<PopupMenuItem> Items(HWND window, const MenuItemTemplate& popup) {
  std::vector<PopupMenuItem> items;
  for (int k = 0; k < popup.childCount; ++k) {
    const MenuItemTemplate& item = popup.children[k];
    if (item.flags & MF_SEPARATOR) {
      items.push_back({0, "", false, false});
      continue;
    }
    const UINT state = ShownState(window, item);
    items.push_back(
        {item.id, item.text ? item.text : "", (state & MF_GRAYED) != 0, (state & MF_CHECKED) != 0});
  }
  return items;
}

// Returns the identifier of the chosen item, or 0 when the menu closes without a choice. Entries
// with identifier 0 are drawn as separators, so 0 cannot be a choice.
UINT ShowMenu(HWND window, const std::vector<PopupMenuItem>& items, int x, int y) {
  EnsureApp();
  MainWindow* main = MainOf(window);
  QMenu menu(main ? main->Outer() : nullptr);
  UINT chosen = 0;
  for (const PopupMenuItem& item : items) {
    if (item.id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(FromText(item.text.c_str()));
    action->setEnabled(!item.grayed);
    // Only a checked item is made checkable, and before it is checked, since Qt checks only
    // checkable actions.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    // The identifier is copied into the lambda, while chosen is captured by reference: it must
    // outlive the menu's actions, so it is declared in this function and read after the loops.
    const UINT id = item.id;
    QObject::connect(action, &QAction::triggered, action, [&chosen, id] { chosen = id; });
  }
  bool closed = false;
  // Qt sends aboutToHide for a choice and for a dismissal alike, so the loop below ends either
  // way.
  QObject::connect(&menu, &QMenu::aboutToHide, &menu, [&closed] { closed = true; });
  // popup returns at once, unlike exec, which would run Qt's own loop.
  menu.popup(QPoint(x, y));
  // The layer's own loop, so that timers keep ticking while the menu is open; the chosen
  // action's signal comes after the menu hides, so the loop runs once more for it.
  RunLoop(
      -1, [&closed] { return closed; }, true);
  RunLoop(0, {}, false);
  return chosen;
}

}  // namespace

// The message is posted, so the window's answer, which may open a menu with a loop of its own,
// does not run inside this Qt event. The position is in screen coordinates.
void ClientWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (!owner_->alive()) return;
  const QPoint screen = event->globalPos();
  // The cast to HWND comes first so that the number holds the handle's own address, which a
  // receiver can cast back.
  PostToQueue(MSG{owner_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(static_cast<HWND>(owner_)),
                  MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y()))});
  event->accept();
}

namespace {

// The wParam of mouse messages: left button with Shift gives MK_LBUTTON | MK_SHIFT, 1 | 4 = 5. The
// other buttons are not reported.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

// Packs x into the low word and y into the high one. Negative values keep their 16-bit form, so
// (-1, 20) becomes 0x0014FFFF and a receiver must read the words as signed.
LPARAM PointParam(QPoint point) {
  return MAKELPARAM(static_cast<WORD>(point.x()), static_cast<WORD>(point.y()));
}

// The left button's press or release; other buttons are left to the widget.
bool PostLeftButton(MainWindow* owner, QMouseEvent* event, UINT message) {
  // button() is the one that changed, whereas buttons() below is the state after the change: a
  // press therefore carries MK_LBUTTON and a release does not. False tells the caller to hand the
  // event to QWidget.
  if (event->button() != Qt::LeftButton || !owner->alive()) return false;
  PostToQueue(MSG{owner, message, MouseKeys(event->buttons(), event->modifiers()),
                  PointParam(event->position().toPoint())});
  event->accept();
  return true;
}

}  // namespace

void ClientWidget::mousePressEvent(QMouseEvent* event) {
  if (!PostLeftButton(owner_, event, WM_LBUTTONDOWN)) QWidget::mousePressEvent(event);
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!PostLeftButton(owner_, event, WM_LBUTTONUP)) QWidget::mouseReleaseEvent(event);
}

// Moves are reported whichever buttons are held; MK_LBUTTON in wParam tells a drag from a plain
// move.
void ClientWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!owner_->alive()) return;
  PostReplacingLast(MSG{owner_, WM_MOUSEMOVE, MouseKeys(event->buttons(), event->modifiers()),
                        PointParam(event->position().toPoint())});
  event->accept();
}

void ClientWidget::wheelEvent(QWheelEvent* event) {
  // Only vertical turning counts. A purely sideways turn has delta 0 and is ignored, so that Qt
  // may offer it to the parent.
  const int delta = event->angleDelta().y();
  if (delta == 0 || !owner_->alive()) {
    event->ignore();
    return;
  }
  const WPARAM keys = MouseKeys(event->buttons(), event->modifiers());
  // Narrowing to 16 bits keeps the sign inside the high word: -120 becomes 0xFF88, and with
  // Control held wParam is 0xFF880008.
  const auto turn = static_cast<WORD>(static_cast<std::int16_t>(delta));
  // The wheel message carries screen coordinates, unlike the button and move messages, whose
  // points are in the client area.
  PostToQueue(MSG{owner_, WM_MOUSEWHEEL, keys | (static_cast<WPARAM>(turn) << 16),
                  PointParam(event->globalPosition().toPoint())});
  event->accept();
}

// Keys with Shift, Control or Alt go to QWidget. The keypad flag is let through, since Qt sets it
// on keypad keys without any modifier being held.
void ClientWidget::keyPressEvent(QKeyEvent* event) {
  if ((event->modifiers() & ~Qt::KeypadModifier) == 0) {
    for (const auto& [vk, qtKey] : kClientKeys) {
      if (event->key() != qtKey) continue;
      // A listed key is accepted even when the window is dead, so it does not travel on to a
      // parent widget.
      if (owner_->alive()) PostToQueue(MSG{owner_, WM_KEYDOWN, vk, 0});
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

}  // namespace plat::qt

namespace plat {

// Shows the first popup of the named menu at a screen position. The result is 0 when the resource
// is missing, empty or does not start with a popup, just as when nothing is chosen.
UINT TrackPopupMenuResource(HWND window, const char* name, int x, int y) {
  const MenuTemplate* menu = FindMenuResource(name);
  if (!menu || menu->count < 1 || !(menu->items[0].flags & MF_POPUP)) return 0;
  // The items are built before the hook is looked at, so a hook sees the same texts and states
  // that the real menu would show.
  const PopupMenuCall call{window, x, y, qt::Items(window, menu->items[0])};
  if (qt::TheHooks().popupMenu) return qt::TheHooks().popupMenu(call);
  return qt::ShowMenu(window, call.items, x, y);
}

// Fails for a window that is not a live main window, for a null path and when the file cannot be
// written.
BOOL SaveWindowPicture(HWND window, const char* pngPath) {
  qt::MainWindow* main = qt::MainOf(window);
  if (!main || !pngPath) return FALSE;
  // Ends any painting so that the image is final before it is saved; the next context to draw gets
  // a fresh painter from Begin.
  main->surface()->End();
  return main->surface()->Image().save(qt::FromText(pngPath), "PNG") ? TRUE : FALSE;
}

}  // namespace plat
