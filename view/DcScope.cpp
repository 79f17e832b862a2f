/*
 * Constructors change the device context and destructors undo it, so the context must outlive
 * these objects.
 */
#include "view/DcScope.h"

SelectedColours::SelectedColours(HDC dc, COLORREF penColour, COLORREF brushColour)
    : dc(dc),
      pen(CreatePen(PS_SOLID, 0, penColour)),
      brush(CreateSolidBrush(brushColour)),
      keptPen(SelectObject(dc, pen)),
      keptBrush(SelectObject(dc, brush)) {}

SelectedColours::~SelectedColours() {
  // GDI does not delete a pen or brush while it is selected, so the old ones go back first.
  SelectObject(dc, keptPen);
  SelectObject(dc, keptBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

ClipTo::ClipTo(HDC dc, const RECT& area) : dc(dc) {
  HRGN region = CreateRectRgn(area.left, area.top, area.right, area.bottom);
  SelectClipRgn(dc, region);
  DeleteObject(region);  // the device context keeps a copy
}

ClipTo::~ClipTo() { SelectClipRgn(dc, nullptr); }
