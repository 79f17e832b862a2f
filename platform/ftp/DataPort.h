#pragma once
// The argument of the commands that name an active-mode data port:
//   PORT h1,h2,h3,h4,p1,p2     IPv4, the port as p1 * 256 + p2 (RFC 959)
//   EPRT |2|::1|50000|         IPv6 (or |1| for IPv4), any delimiter (RFC 2428)
#include <cstddef>

#include "platform/ftp/NetSocket.h"

namespace plat {

// "PORT ..." for an IPv4 address (an IPv4-mapped IPv6 one too), "EPRT ..." for IPv6: the
// whole command. False when it does not fit.
bool FormatDataPortCommand(const NetAddress& address, char* out, std::size_t size);
// The argument of PORT (extended false) or EPRT; false when it is malformed.
bool ParseDataPort(const char* argument, bool extended, NetAddress* out);

}  // namespace plat
