#pragma once
// The address a server of the tools listens on, written as the Prometheus exporters write it:
//   HOST:PORT    an IPv4 address (127.0.0.1:9810), or a name that resolves (localhost:9810),
//                which listens on the name's first IPv4 address (else its first IPv6 one)
//   [V6]:PORT    an IPv6 address ([::1]:9810, [fe80::1%eth0]:9810)
//   :PORT        every interface, IPv4 and IPv6 alike
// PORT is a number from 0 to 65535; 0 lets the system pick a free port. An IPv4 address is
// read as the system's resolver reads a numeric host, so its short forms stand for what they
// always have (127.1 is 127.0.0.1); text of digits and dots that is no address (999.0.0.1) is
// refused, never looked up as a name. Anything else is refused with the reason: a port alone
// (9810), an IPv6 address without brackets, a name that does not resolve.
#include <string>

#include "platform/ftp/NetSocket.h"

namespace plat {

struct ListenAddress {
  NetAddress address;           // for every interface: the IPv6 any-address
  bool everyInterface = false;  // :PORT (and [::]:PORT): IPv4 too, on the same socket
};

// False with *why, a reason that does not repeat the text, when `text` is no such address.
// A name is looked up here (waiting at most as long as a connect may).
bool ParseListenAddress(const std::string& text, ListenAddress* out, std::string* why);

// A listening socket, non-blocking and closed on exec, bound to `address`: its descriptor, or
// -1 with *why ("address in use", "address not available on this machine", ...).
int OpenListener(const ListenAddress& address, int backlog, std::string* why);

// The address a listening socket is bound to, as a client writes it: "127.0.0.1:9810",
// "[::1]:9810", ":9810" for every interface; "" when it cannot be read.
std::string ListeningText(int fd);

}  // namespace plat
