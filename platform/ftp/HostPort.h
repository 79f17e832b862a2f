#pragma once
// The modem's address as the user types it: "host", "host:port", "[v6]" or "[v6]:port"; a
// bare IPv6 address (two or more colons, no brackets) names no port. White space around
// the text is ignored.
#include <cstddef>

namespace plat {

// Fills host (zero-terminated) and *port (defaultPort when the text names none). False for
// an empty host, a port that is not a number from 1 to 65535, or a host that does not fit;
// *portOutOfRange (when given) tells a port of digits outside that range from the rest.
bool SplitHostPort(const char* text, int defaultPort, char* host, std::size_t hostSize, int* port,
                   bool* portOutOfRange = nullptr);

}  // namespace plat
