// The scope's one member that measures text on a device.
#include "display/CScope.h"

#include <cstring>

BOOL CScope::GetTextSize(HDC dc, const char* text, SIZE* size) {
  return GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), size);
}
