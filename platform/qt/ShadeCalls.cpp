// ShadeRect of platform/Shade.h on a device context's surface.
#include <QPainter>

#include "platform/Shade.h"
#include "platform/qt/QtDc.h"

namespace plat {

BOOL ShadeRect(HDC dc, int left, int top, int right, int bottom, BYTE alpha) {
  qt::QtDc* qtDc = qt::QtDc::From(dc);
  if (!qtDc) return FALSE;
  // The surface's painter, taken over for this one fill; the context takes it back (and sets
  // its own state again) when it draws next.
  static const char owner = 0;
  bool fresh = false;
  QPainter* painter = qtDc->GetSurface().Begin(&owner, &fresh);
  if (!painter) return FALSE;
  painter->setClipping(false);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
                    QColor(0, 0, 0, alpha));
  qtDc->GetSurface().EndFor(&owner);
  return TRUE;
}

}  // namespace plat
