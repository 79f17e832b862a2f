#pragma once
// A window's menu bar made from a menu template. Items are found by command identifier; their
// enabled, grayed and checked state is kept here (Qt's own check toggling is undone), and a
// chosen item posts WM_COMMAND with its identifier to the window. A popup marked
// MF_RIGHTJUSTIFY goes to a second bar in the right corner, with every popup after it.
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
  QMenuBar* rightBar = nullptr;
  std::map<UINT, Item> items;
};

namespace plat::qt {

// Builds the menu bar of `window` (commands are posted to it) inside `parent`.
MenuObj* BuildMenu(const MenuTemplate& menu, HWND window, QWidget* parent);
void SetItemState(MenuObj::Item& item, UINT state);

}  // namespace plat::qt
