#pragma once
// What a piece selects into a device context for as long as it draws: a pen and a brush of
// its colours, and a clip to its rectangle. Each is given back at the end of the block: the
// objects selected before come back and the new ones are deleted; the clip is removed.
#include "platform/Gdi.h"

class SelectedColours {
 public:
  SelectedColours(HDC dc, COLORREF penColour, COLORREF brushColour);
  SelectedColours(HDC dc, COLORREF both) : SelectedColours(dc, both, both) {}
  ~SelectedColours();
  SelectedColours(const SelectedColours&) = delete;
  SelectedColours& operator=(const SelectedColours&) = delete;

 private:
  HDC dc;
  HPEN pen;
  HBRUSH brush;
  HGDIOBJ keptPen;
  HGDIOBJ keptBrush;
};

// Leaves the device context without a clip region at the end (the layer cannot read back the
// one before); the pieces draw into contexts of their own.
class ClipTo {
 public:
  ClipTo(HDC dc, const RECT& area);
  ~ClipTo();
  ClipTo(const ClipTo&) = delete;
  ClipTo& operator=(const ClipTo&) = delete;

 private:
  HDC dc;
};
