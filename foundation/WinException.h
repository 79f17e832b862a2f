#pragma once
// The system's one exception type, thrown and caught by value. It carries the last-error
// code read when it was made and its own copy of the text of what failed, so the text stays
// valid wherever it is caught. No base class, no virtual operations.
#include <cstdint>

class WinException {
 public:
  WinException(std::uint32_t code, const char* text);
  // Formats the text (printf style) and then reads the last-error value, as the throwers do.
  static WinException Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

  std::uint32_t errorCode;
  char message[256];
};
