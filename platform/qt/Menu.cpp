#include "platform/qt/Menu.h"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "platform/Window.h"
#include "platform/qt/MessageLoop.h"
#include "platform/qt/QtSupport.h"

namespace plat::qt {

namespace {

// The style of the bar: the application's, except that a separator in the bar puts the titles
// after it at the bar's right end (the toolkit lays a bar out so under this hint), and that
// the title the keyboard mode has reached is drawn as a title whose menu is open, so that it
// shows before its menu does.
class MenuBarStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_DrawMenuBarSeparator) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuBarItem && item && (item->state & State_Selected)) {
      QStyleOptionMenuItem shown = *item;
      shown.state |= State_Sunken;
      QProxyStyle::drawControl(element, &shown, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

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

// The titles side by side with the bar's margins and the spacing between and after them (the
// bar's own size hint is its present width once titles sit at its right end).
QSize LeastMenuBarSize(const MenuObj& menu) {
  QMenuBar* bar = menu.bar;
  QStyle* style = bar->style();
  const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, bar);
  const int margin = style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar) +
                     style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar);
  int width = 2 * margin + spacing;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    width += bar->actionGeometry(action).width() + spacing;
  }
  if (menu.rightStart) width += spacing;
  return QSize(width, bar->sizeHint().height());
}

MenuObj* BuildMenu(const MenuTemplate& menu, HWND window, QWidget* parent) {
  auto* result = new MenuObj();
  result->bar = new QMenuBar(parent);
  QMenuBar* bar = result->bar;
  auto* style = new MenuBarStyle();
  style->setParent(bar);
  bar->setStyle(style);
  for (int k = 0; k < menu.count; ++k) {
    const MenuItemTemplate& item = menu.items[k];
    if ((item.flags & MF_RIGHTJUSTIFY) && !result->rightStart) {
      result->rightStart = bar->addSeparator();
    }
    const bool right = result->rightStart != nullptr;
    if (item.flags & MF_POPUP) {
      QMenu* popup = bar->addMenu(FromText(item.text));
      AddItems(result, popup, item.children, item.childCount, window, right);
    } else if (!(item.flags & MF_SEPARATOR)) {
      auto* holder = new QMenu(bar);
      AddItem(result, holder, item, window, right);
      bar->addAction(holder->actions().front());
    }
  }
  return result;
}

}  // namespace plat::qt
