/*
 * Splits a typed address into host and port by working on a trimmed span of the text, without
 * changing the text itself. SplitHost picks the form from a leading bracket or the number of
 * colons, ParsePort checks the digits and CopyHost copies the host whole or not at all. The port
 * may already be written when the host then fails, so the outputs count only when the result is
 * true.
 */
#include "platform/ftp/HostPort.h"

#include <cstring>

namespace plat {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal port of 1 to 65535 made of exactly `length` digits; *outOfRange when it is
// digits only but outside that range.
bool ParsePort(const char* text, std::size_t length, int* port, bool* outOfRange) {
  if (length == 0) return false;
  long long value = 0;
  for (std::size_t k = 0; k < length; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    // The value stops growing once it is above 65535, so a long run of digits cannot overflow,
    // while the loop still checks the remaining characters.
    if (value <= 65535) value = value * 10 + (text[k] - '0');
  }
  // Leading zeros can make a valid number too long: "000021" is refused for its six characters,
  // but not reported as out of range.
  if (value < 1 || value > 65535 || length > 5) {
    *outOfRange = value < 1 || value > 65535;
    return false;
  }
  *port = static_cast<int>(value);
  return true;
}

bool CopyHost(const char* text, std::size_t length, char* host, std::size_t hostSize) {
  if (length == 0 || length >= hostSize) return false;
  std::memcpy(host, text, length);
  host[length] = '\0';
  return true;
}

bool SplitHost(const char* text, int defaultPort, char* host, std::size_t hostSize, int* port,
               bool* outOfRange) {
  if (text == nullptr || hostSize == 0) return false;
  while (IsSpace(*text)) ++text;
  std::size_t length = std::strlen(text);
  while (length > 0 && IsSpace(text[length - 1])) --length;
  *port = defaultPort;

  if (length > 0 && text[0] == '[') {
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a search of the trimmed text only
    const char* close = static_cast<const char*>(std::memchr(text, ']', length));
    if (close == nullptr) return false;
    // What follows the bracket, colon included: for "[::1]:21" this is 8 - 5 = 3, so two digits go
    // to ParsePort. A bare "[::1]:" leaves it no digits and fails.
    const std::size_t rest = length - static_cast<std::size_t>(close + 1 - text);
    if (rest > 0 && (close[1] != ':' || !ParsePort(close + 2, rest - 1, port, outOfRange)))
      return false;
    return CopyHost(text + 1, static_cast<std::size_t>(close - text - 1), host, hostSize);
  }
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a search of the trimmed text only
  const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
  const bool oneColon =
      colon != nullptr && std::memchr(colon + 1, ':', length - (colon + 1 - text)) == nullptr;
  // With no colon, or with two or more as in "::1", the whole text is the host and the default
  // port stands.
  if (!oneColon) return CopyHost(text, length, host, hostSize);
  const std::size_t hostLength = static_cast<std::size_t>(colon - text);
  if (!ParsePort(colon + 1, length - hostLength - 1, port, outOfRange)) return false;
  return CopyHost(text, hostLength, host, hostSize);
}

}  // namespace

bool SplitHostPort(const char* text, int defaultPort, char* host, std::size_t hostSize, int* port,
                   bool* portOutOfRange) {
  bool outOfRange = false;
  const bool split = SplitHost(text, defaultPort, host, hostSize, port, &outOfRange);
  if (portOutOfRange != nullptr) *portOutOfRange = !split && outOfRange;
  return split;
}

}  // namespace plat
