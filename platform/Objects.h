#pragma once
// The objects behind the layer's handles, as far as code without a window system needs them.
// Windows and device contexts are abstract here; the Qt backend (platform/qt/) derives the
// real ones. Pens, brushes and regions are plain records.
#include "platform/WinTypes.h"

struct WindowObj {
  virtual ~WindowObj() = default;
  // Handles a message sent to the window (its procedure, or a control's own handling).
  virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

struct DcObj {
  virtual ~DcObj() = default;
};

struct GdiObj {
  enum Kind { kPen, kBrush, kRegion } kind;
  COLORREF color;      // pens and brushes
  int width;           // pens: 0 and 1 are one pixel
  RECT rect;           // regions
  bool stock = false;  // the layer's own default objects, never deleted
};
