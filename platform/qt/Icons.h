#pragma once
// Icons made from icon templates, and the two system cursors.
#include <QCursor>
#include <QPixmap>

#include "platform/Resources.h"
#include "platform/Window.h"

struct IconObj {
  QPixmap pixmap;
};

struct CursorObj {
  const char* name;  // "IDC_ARROW" or "IDC_WAIT"
  Qt::CursorShape shape;
};

namespace plat::qt {
QImage IconImage(const IconTemplate& icon);
}  // namespace plat::qt
