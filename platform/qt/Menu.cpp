#include "platform/qt/Menu.h"

#include <QAction>
#include <QMenu>

#include "platform/Window.h"
#include "platform/qt/MessageLoop.h"
#include "platform/qt/QtSupport.h"

namespace plat::qt {

namespace {

void AddItems(MenuObj* menu, QMenu* into, const MenuItemTemplate* items, int count, HWND window,
              bool right);

void AddItem(MenuObj* menu, QMenu* into, const MenuItemTemplate& item, HWND window, bool right) {
  if (item.flags & MF_SEPARATOR) {
    into->addSeparator();
    return;
  }
  if (item.flags & MF_POPUP) {
    QMenu* popup = into->addMenu(FromText(item.text));
    AddItems(menu, popup, item.children, item.childCount, window, right);
    return;
  }
  QAction* action = into->addAction(FromText(item.text));
  const UINT id = item.id;
  QObject::connect(action, &QAction::triggered, action, [menu, id, window] {
    auto found = menu->items.find(id);
    if (found != menu->items.end()) SetItemState(found->second, found->second.state);
    PostToQueue(MSG{window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0});
  });
  MenuObj::Item& entry = menu->items[id];
  entry.action = action;
  entry.right = right;
  SetItemState(entry, item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED));
}

void AddItems(MenuObj* menu, QMenu* into, const MenuItemTemplate* items, int count, HWND window,
              bool right) {
  for (int k = 0; k < count; ++k) AddItem(menu, into, items[k], window, right);
}

}  // namespace

void SetItemState(MenuObj::Item& item, UINT state) {
  item.state = state;
  item.action->setEnabled((state & (MF_GRAYED | MF_DISABLED)) == 0);
  // Only a checked item shows a check box, as menus of the original system do.
  const bool checked = (state & MF_CHECKED) != 0;
  item.action->setCheckable(checked);
  item.action->setChecked(checked);
}

MenuObj* BuildMenu(const MenuTemplate& menu, HWND window, QWidget* parent) {
  auto* result = new MenuObj();
  result->bar = new QMenuBar(parent);
  QMenuBar* bar = result->bar;
  for (int k = 0; k < menu.count; ++k) {
    const MenuItemTemplate& item = menu.items[k];
    if ((item.flags & MF_RIGHTJUSTIFY) && !result->rightBar) {
      result->rightBar = new QMenuBar(result->bar);
      result->bar->setCornerWidget(result->rightBar, Qt::TopRightCorner);
      bar = result->rightBar;
    }
    if (item.flags & MF_POPUP) {
      QMenu* popup = bar->addMenu(FromText(item.text));
      AddItems(result, popup, item.children, item.childCount, window, bar == result->rightBar);
    } else if (!(item.flags & MF_SEPARATOR)) {
      auto* holder = new QMenu(bar);
      AddItem(result, holder, item, window, bar == result->rightBar);
      bar->addAction(holder->actions().front());
    }
  }
  return result;
}

}  // namespace plat::qt
