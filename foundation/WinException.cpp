#include "foundation/WinException.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/LastError.h"

WinException::WinException(std::uint32_t code, const char* text) : errorCode(code) {
  std::snprintf(message, sizeof message, "%s", text ? text : "");
}

WinException WinException::Formatted(const char* format, ...) {
  // The texts are made in an 80-byte buffer; a longer one is cut there.
  char text[80];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return WinException(plat::GetLastError(), text);
}
