// Calls of the layer that need no window system.
#include <atomic>
#include <cstdlib>

#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/LastError.h"
#include "platform/Objects.h"
#include "platform/Window.h"

namespace plat {

namespace {
// One count for pens, brushes and regions together; atomic, so threads making and deleting objects
// at once lose no step.
std::atomic<int> liveGdiObjects{0};

// The count goes up after new has returned, so an allocation that throws leaves it unchanged.
GdiObj* MakeObject(GdiObj::Kind kind, COLORREF color, int width, RECT rect) {
  auto* object = new GdiObj{kind, color, width, rect};
  ++liveGdiObjects;
  return object;
}
}  // namespace

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return MakeObject(GdiObj::kPen, color, width, RECT{0, 0, 0, 0});
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return MakeObject(GdiObj::kBrush, color, 0, RECT{0, 0, 0, 0});
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return MakeObject(GdiObj::kRegion, 0, 0, RECT{left, top, right, bottom});
}

BOOL DeleteObject(HGDIOBJ object) {
  // Null and objects marked stock are turned away before the delete, so neither lowers the count.
  if (!object || object->stock) return FALSE;
  delete object;
  --liveGdiObjects;
  return TRUE;
}

int LiveGdiObjectCount() { return liveGdiObjects.load(); }

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // 0 is also an ordinary message result, so the last-error value is what marks a null window.
  if (!window) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return window->Send(message, wParam, lParam);
}

BOOL DeleteDC(HDC dc) {
  if (!dc) return FALSE;
  delete dc;
  return TRUE;
}

// The block must come from malloc or its kin; free ignores null, so null counts as success too.
HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}

}  // namespace plat
