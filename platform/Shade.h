#pragma once
// The layer's own: darkens a rectangle of what a device context shows, as blending black over
// it at a constant opacity would (alpha 0 leaves it, 255 makes it black). The rectangle
// excludes its right and bottom edges; the context's clip region does not apply.
#include "platform/WinTypes.h"

namespace plat {

BOOL ShadeRect(HDC dc, int left, int top, int right, int bottom, BYTE alpha);

}  // namespace plat
