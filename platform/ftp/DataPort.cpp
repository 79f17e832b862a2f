/*
 * Writes the address of a data port as a PORT or EPRT command, and reads the arguments of those
 * commands back into an address. Both parsers check the delimiters and numbers themselves, then
 * leave the host text to NetAddress::Parse and accept only the address family the command calls
 * for. No state is kept between calls.
 */
#include "platform/ftp/DataPort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// A decimal number of 1 to 5 digits, no sign, from text[0] up to `stop`.
bool Number(const char* text, const char* stop, long* out) {
  // Five digits at most keep the value under 100000, so the sum cannot overflow; callers check the
  // real range.
  if (stop <= text || stop - text > 5) return false;
  long value = 0;
  for (const char* c = text; c < stop; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
  }
  *out = value;
  return true;
}

bool ParsePort(const char* argument, NetAddress* out) {
  long v[6];
  const char* at = argument;
  for (int k = 0; k < 6; ++k) {
    // The sixth field runs to the end of the string, so a seventh leaves a comma in it and Number
    // fails.
    const char* stop = k < 5 ? std::strchr(at, ',') : at + std::strlen(at);
    if (stop == nullptr || !Number(at, stop, &v[k]) || v[k] > 255) return false;
    at = stop + 1;
  }
  char host[32];
  std::snprintf(host, sizeof host, "%ld.%ld.%ld.%ld", v[0], v[1], v[2], v[3]);
  return out->Parse(host, static_cast<int>(v[4] * 256 + v[5])) && !out->IsV6();
}

bool ParseExtended(const char* argument, NetAddress* out) {
  const char d = argument[0];
  if (d == '\0') return false;
  const char* a = std::strchr(argument + 1, d);
  const char* b = a ? std::strchr(a + 1, d) : nullptr;
  const char* c = b ? std::strchr(b + 1, d) : nullptr;
  long proto = 0;
  long port = 0;
  // The null test comes first: a non-null c means a and b were found too.
  if (c == nullptr || c[1] != '\0' || !Number(argument + 1, a, &proto) ||
      !Number(b + 1, c, &port) || (proto != 1 && proto != 2) || port < 1 || port > 65535) {
    return false;
  }
  char host[64];
  const std::size_t length = static_cast<std::size_t>(b - a - 1);
  if (length == 0 || length >= sizeof host) return false;
  std::memcpy(host, a + 1, length);
  host[length] = '\0';
  return out->Parse(host, static_cast<int>(port)) && out->IsV6() == (proto == 2);
}

}  // namespace

bool FormatDataPortCommand(const NetAddress& address, char* out, std::size_t size) {
  char text[64];
  if (!address.HostText(text, sizeof text)) return false;
  const int port = address.Port();
  // An IPv4-mapped IPv6 address ("::ffff:127.0.0.1") is an IPv4 peer's: it gets PORT, which
  // every IPv4 server knows, with the address inside.
  constexpr char kMapped[] = "::ffff:";
  // Without a dot the tail is not dotted IPv4, which PORT needs, so such an address goes out as
  // EPRT.
  const bool mapped = address.IsV6() && std::strncmp(text, kMapped, sizeof kMapped - 1) == 0 &&
                      std::strchr(text, '.') != nullptr;
  char* host = mapped ? text + sizeof kMapped - 1 : text;
  int n = 0;
  if (address.IsV6() && !mapped) {
    n = std::snprintf(out, size, "EPRT |2|%s|%d|", host, port);
  } else {
    for (char* c = host; *c != '\0'; ++c) {
      if (*c == '.') *c = ',';
    }
    // Port 50000 is sent as 195,80, since 195 * 256 + 80 = 50000.
    n = std::snprintf(out, size, "PORT %s,%d,%d", host, port >> 8, port & 0xFF);
  }
  // snprintf returns the full length wanted, so a cut command gives false.
  return n > 0 && static_cast<std::size_t>(n) < size;
}

bool ParseDataPort(const char* argument, bool extended, NetAddress* out) {
  return extended ? ParseExtended(argument, out) : ParsePort(argument, out);
}

}  // namespace plat
