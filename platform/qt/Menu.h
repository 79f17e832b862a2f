#pragma once
// A window's menu bar made from a menu template. Items are found by command identifier; their
// enabled, grayed and checked state is kept here (Qt's own check toggling is undone), and a
// chosen item posts WM_COMMAND with its identifier to the window. A popup marked
// MF_RIGHTJUSTIFY starts the right-hand part of the bar: it and every popup after it sit at
// the bar's right end, in the same bar, so the keyboard mode (Alt alone, F10) reaches every
// title with Left and Right and takes every title's letter.
#include <QMenuBar>
#include <map>

#include "platform/Resources.h"
#include "platform/WinTypes.h"

class QAction;
class QMenu;

struct MenuObj {
  struct Item {
    QAction* action;
    UINT state;  // MF_GRAYED, MF_DISABLED, MF_CHECKED bits
    bool right;  // in the right-hand part of the bar
  };
  QMenuBar* bar = nullptr;
  // The bar's separator before the right-hand titles, or null when there are none.
  QAction* rightStart = nullptr;
  std::map<UINT, Item> items;
};

namespace plat::qt {

// Builds the menu bar of `window` (commands are posted to it) inside `parent`.
MenuObj* BuildMenu(const MenuTemplate& menu, HWND window, QWidget* parent);
void SetItemState(MenuObj::Item& item, UINT state);
// The smallest size in which the bar shows every title whole in one row.
QSize LeastMenuBarSize(const MenuObj& menu);

}  // namespace plat::qt
