#pragma once
// A loopback port that refuses every connection for as long as this object lives: a socket
// of the test's own is bound to it and never listens. Nothing else can take the port
// meanwhile, as it could take one found free and given up (a parallel test's server, or the
// program under test's own data listener, which a connection meant to be refused would then
// reach). The socket is made without SO_REUSEADDR, so no other socket binds the port either.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

class RefusingPort {
 public:
  RefusingPort() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
      port = ntohs(at.sin_port);
    }
  }
  ~RefusingPort() {
    if (fd >= 0) (void)::close(fd);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return port; }  // 0 when no socket could be bound
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

 private:
  int fd = -1;
  int port = 0;
};
