/*
 * Turns a listen address written as text into a socket address, opens a non-blocking TCP listener
 * on it and words where a listener is bound. ParseListenAddress splits host from port and has the
 * port checked before the host, which is read as a number or looked up as a name. OpenListener
 * takes the result, and its descriptor can then go to ListeningText. The everyInterface flag set
 * in parsing decides whether the socket takes IPv4 beside IPv6 and may fall back to IPv4 alone.
 * Parsing and opening give the reason for a failure in *why.
 */
#include "platform/ListenAddress.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

const char kForms[] = "give HOST:PORT, [IPv6]:PORT or :PORT";

// Signs and spaces fail here, so the number conversions in ParsePort never see "+80" or " 80".
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits and dots only: the form of an IPv4 address, never a host name (no top-level domain
// is numeric), so it is not sent to the resolver.
bool LooksLikeIpv4(const std::string& text) {
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return !text.empty();
}

bool ParsePort(const std::string& text, int* port, std::string* why) {
  if (text.empty()) {
    *why = "no port after the colon";
    return false;
  }
  if (!AllDigits(text)) {
    *why = "port not a number: " + text;
    return false;
  }
  // The length is tested first, so stol gets at most five digits and cannot overflow: "99999"
  // fails the comparison, while "000080" is refused for its length. Port 0 passes.
  if (text.size() > 5 || std::stol(text) > 65535) {
    *why = "port out of range (0 to 65535): " + text;
    return false;
  }
  *port = std::stoi(text);
  return true;
}

// A numeric host of `family` as the resolver reads one, without any look-up.
bool Numeric(const std::string& host, int family, int port, NetAddress* out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  // A flag instead of an early return, so that the list is freed whether or not the address fits.
  const bool fits = found->ai_addrlen <= sizeof out->storage;
  if (fits) {
    std::memset(out->storage, 0, sizeof out->storage);
    std::memcpy(out->storage, found->ai_addr, found->ai_addrlen);
    out->length = found->ai_addrlen;
    // The look-up was given no service, so the address carries no port until this call.
    out->SetPort(port);
  }
  ::freeaddrinfo(found);
  return fits;
}

// A name's first IPv4 address, else its first IPv6 one.
bool Resolve(const std::string& host, int port, NetAddress* out) {
  // Only the addresses that fit these 16 slots are considered: IPv6, IPv6, IPv4 gives the third,
  // and two IPv6 ones give the first.
  NetAddress found[16];
  const int count = ResolveHost(host.c_str(), port, found, 16);
  for (int k = 0; k < count; ++k) {
    if (!found[k].IsV6()) {
      *out = found[k];
      return true;
    }
  }
  if (count > 0) *out = found[0];
  return count > 0;
}

bool IsIpv6Any(const NetAddress& address) {
  if (!address.IsV6()) return false;
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address.storage);
  return IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr);
}

bool ParseHost(const std::string& host, bool bracketed, int port, ListenAddress* out,
               std::string* why) {
  if (host.empty()) {
    // "[]:80" is an error, whereas ":80" asks for every interface.
    if (bracketed) {
      *why = "no IPv6 address between the brackets";
      return false;
    }
    out->everyInterface = true;
    return Numeric("::", AF_INET6, port, &out->address);
  }
  if (bracketed) {
    if (!Numeric(host, AF_INET6, port, &out->address)) {
      *why = "not an IPv6 address: " + host;
      return false;
    }
    // "[::]:80" thus ends up the same as ":80".
    out->everyInterface = IsIpv6Any(out->address);
    return true;
  }
  if (LooksLikeIpv4(host)) {
    if (Numeric(host, AF_INET, port, &out->address)) return true;
    *why = "not an IPv4 address: " + host;
    return false;
  }
  if (Resolve(host, port, &out->address)) return true;
  *why = "name not found: " + host;
  return false;
}

// Why a bind or listen failed, in the words the help uses.
std::string BindFailure(int error) {
  // Takes the errno value as an argument, so callers must read it before another call can change
  // it.
  switch (error) {
    case EADDRINUSE:
      return "address in use";
    case EADDRNOTAVAIL:
      return "address not available on this machine";
    case EACCES:
      return "permission denied (a port below 1024 needs privileges)";
    default:
      return std::strerror(error);
  }
}

}  // namespace

// Works on a local copy, so *out is untouched on failure.
bool ParseListenAddress(const std::string& text, ListenAddress* out, std::string* why) {
  ListenAddress parsed;
  if (text.empty()) {
    *why = std::string("empty: ") + kForms;
    return false;
  }
  if (AllDigits(text)) {
    *why = "a port alone: write :" + text + " for every interface, or 127.0.0.1:" + text +
           " for this machine only";
    return false;
  }
  std::string host;
  std::string port;
  const bool bracketed = text[0] == '[';
  if (bracketed) {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) {
      *why = "no closing bracket";
      return false;
    }
    // The bound is checked first because "[::1]" ends at its bracket. In "[::1]:80" the bracket is
    // at 4, so the host is the 3 characters from 1 and the port starts at 6.
    if (close + 1 >= text.size() || text[close + 1] != ':') {
      *why = "no :PORT after the bracket";
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // Splitting at the last colon turns "::1:80" into "::1" and "80"; the colon left in the host
    // shows that brackets are needed, as the last group could equally be part of the address.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
      *why = std::string("no port: ") + kForms;
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string::npos) {
      *why = "an IPv6 address is written in brackets: [IPv6]:PORT";
      return false;
    }
  }
  int number = 0;
  // The port comes first, so a bad one is reported without waiting for a name look-up.
  if (!ParsePort(port, &number, why) || !ParseHost(host, bracketed, number, &parsed, why)) {
    return false;
  }
  *out = parsed;
  return true;
}

int OpenListener(const ListenAddress& address, int backlog, std::string* why) {
  const auto* raw = reinterpret_cast<const sockaddr*>(address.address.storage);
  // Declared out here because raw may point into it until bind.
  NetAddress v4Any;
  const bool v6 = address.address.IsV6();
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Only the every-interface form falls back; a particular IPv6 address has no IPv4 equivalent and
  // fails below.
  if (fd < 0 && errno == EAFNOSUPPORT && address.everyInterface) {
    // No IPv6 on this machine: every interface is every IPv4 one.
    (void)v4Any.Parse("0.0.0.0", address.address.Port());
    raw = reinterpret_cast<const sockaddr*>(v4Any.storage);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  }
  if (fd < 0) {
    *why = BindFailure(errno);
    return -1;
  }
  const int one = 1;
  const int zero = 0;
  // A restarted server binds again at once, past the last run's connections in TIME_WAIT;
  // a port that another socket listens on is still refused.
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Set both ways because the system's default can differ, and before bind, when it takes effect.
  // 0 lets the socket accept IPv4 connections too. The test reads raw, not v6, which stays true
  // after the fallback.
  if (raw->sa_family == AF_INET6) {
    const int* only = address.everyInterface ? &zero : &one;
    (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, only, sizeof *only);
  }
  const socklen_t length = raw->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // The reason is worded before the close, which could change errno.
  if (::bind(fd, raw, length) != 0 || ::listen(fd, backlog) != 0) {
    *why = BindFailure(errno);
    (void)::close(fd);
    return -1;
  }
  return fd;
}

// Asks the kernel for the bound address, so a listener opened on port 0 shows the port it was
// really given. Empty text on failure.
std::string ListeningText(int fd) {
  NetAddress local;
  socklen_t size = sizeof local.storage;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(local.storage), &size) != 0) return "";
  local.length = size;
  const std::string port = std::to_string(local.Port());
  int only = 1;
  socklen_t onlySize = sizeof only;
  // The bare ":8080" form is kept for a socket that takes both families; an IPv6-only one shows as
  // "[::]:8080".
  if (IsIpv6Any(local) && ::getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, &onlySize) == 0 &&
      only == 0) {
    return ":" + port;
  }
  char host[64];
  if (!local.HostText(host, sizeof host)) return "";
  // The brackets keep the text in a form ParseListenAddress accepts, such as "[::1]:8080".
  return local.IsV6() ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

}  // namespace plat
