#include "platform/ftp/NetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/LastError.h"

namespace plat {

static_assert(sizeof(sockaddr_storage) <= sizeof(NetAddress::storage));

namespace {

sockaddr* Raw(NetAddress& a) { return reinterpret_cast<sockaddr*>(a.storage); }
const sockaddr* Raw(const NetAddress& a) { return reinterpret_cast<const sockaddr*>(a.storage); }

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

// The internet code for an errno of a stream that was up.
DWORD StreamError(int error) {
  return error == ETIMEDOUT ? ERROR_INTERNET_TIMEOUT : ERROR_INTERNET_CONNECTION_ABORTED;
}

volatile std::sig_atomic_t waitsCancelled = 0;
int cancelPipe[2] = {-1, -1};

// The failure code of a wait that poll() could not finish.
DWORD WaitFailure(DWORD otherwise) {
  return waitsCancelled ? ERROR_INTERNET_OPERATION_CANCELLED : otherwise;
}

// poll() on a set of descriptors (at most two) until something is ready or timeoutMs has
// passed, going on after signals, and watching the cancel pipe. Returns poll's count (0:
// time-out) or -1 (also once waits are cancelled).
int PollFor(pollfd* fds, nfds_t count, int timeoutMs) {
  const std::int64_t deadline = MonotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  pollfd all[3];
  for (nfds_t k = 0; k < count && k < 2; ++k) all[k] = fds[k];
  const nfds_t watched = count < 2 ? count : 2;
  all[watched] = {cancelPipe[0], POLLIN, 0};
  for (;;) {
    if (waitsCancelled) return -1;
    const std::int64_t left = deadline - MonotonicMs();
    const int n = ::poll(all, watched + 1, left > 0 ? static_cast<int>(left) : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return n;
    if (all[watched].revents != 0) return -1;
    for (nfds_t k = 0; k < watched; ++k) fds[k].revents = all[k].revents;
    return n;
  }
}

int PollOne(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  return PollFor(&p, 1, timeoutMs);
}

int OpenStream(int family) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
  return fd;
}

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The code of a connection attempt that failed with errno `error`: refused (nothing
// listens), no way to the host, or no answer in time.
DWORD ConnectError(int error) {
  if (error == ETIMEDOUT) return ERROR_INTERNET_TIMEOUT;
  if (error == EHOSTUNREACH || error == ENETUNREACH || error == EHOSTDOWN || error == ENETDOWN) {
    return ERROR_FTP_HOST_UNREACHABLE;
  }
  return ERROR_INTERNET_CANNOT_CONNECT;
}

// Looks at a non-blocking connect for at most timeoutMs: 1 connected, 0 undecided, -1 failed.
int FinishConnect(int fd, int timeoutMs) {
  const int ready = PollOne(fd, POLLOUT, timeoutMs);
  if (ready == 0) {
    SetLastError(ERROR_INTERNET_TIMEOUT);
    return 0;
  }
  if (ready < 0) {
    SetLastError(WaitFailure(ERROR_INTERNET_CANNOT_CONNECT));
    return -1;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    SetLastError(ConnectError(error));
    return -1;
  }
  return 1;
}

}  // namespace

void PrepareCancelWaits() {
  if (cancelPipe[0] < 0 && ::pipe2(cancelPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    cancelPipe[0] = cancelPipe[1] = -1;
  }
}

void CancelWaits() {
  waitsCancelled = 1;
  if (cancelPipe[1] >= 0) {
    const char wake = 1;
    const ssize_t ignored = ::write(cancelPipe[1], &wake, 1);
    (void)ignored;
  }
}

bool WaitsCancelled() { return waitsCancelled != 0; }

std::int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool NetAddress::Parse(const char* numericHost, int port) {
  std::memset(storage, 0, sizeof storage);
  auto* v4 = reinterpret_cast<sockaddr_in*>(storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(storage);
  if (::inet_pton(AF_INET, numericHost, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, numericHost, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    length = sizeof(sockaddr_in6);
  } else {
    length = 0;
    return false;
  }
  SetPort(port);
  return true;
}

bool NetAddress::IsV6() const { return Raw(*this)->sa_family == AF_INET6; }

int NetAddress::Port() const {
  if (IsV6()) return ntohs(reinterpret_cast<const sockaddr_in6*>(storage)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(storage)->sin_port);
}

void NetAddress::SetPort(int port) {
  const auto net = htons(static_cast<std::uint16_t>(port));
  if (IsV6()) {
    reinterpret_cast<sockaddr_in6*>(storage)->sin6_port = net;
  } else {
    reinterpret_cast<sockaddr_in*>(storage)->sin_port = net;
  }
}

bool NetAddress::SameHost(const NetAddress& other) const {
  if (length == 0 || IsV6() != other.IsV6()) return false;
  if (IsV6()) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(storage)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(other.storage)->sin6_addr,
                       sizeof(in6_addr)) == 0;
  }
  return reinterpret_cast<const sockaddr_in*>(storage)->sin_addr.s_addr ==
         reinterpret_cast<const sockaddr_in*>(other.storage)->sin_addr.s_addr;
}

bool NetAddress::HostText(char* out, std::size_t size) const {
  const void* ip =
      IsV6() ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(storage)->sin6_addr)
             : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(storage)->sin_addr);
  return ::inet_ntop(IsV6() ? AF_INET6 : AF_INET, ip, out, static_cast<socklen_t>(size)) != nullptr;
}

// One asynchronous look-up. When it cannot be cancelled after its time has run out, the
// resolver's thread still works on it: it is kept aside and freed by a later look-up once
// it has finished, never under that thread.
struct NameLookup::Request {
  std::string host;
  addrinfo hints{};
  gaicb request{};
};

namespace {

using Lookup = NameLookup::Request;

std::mutex abandonedLock;
std::vector<Lookup*>& Abandoned() {
  static auto* lookups = new std::vector<Lookup*>();
  return *lookups;
}

void KeepAside(Lookup* lookup) {
  std::lock_guard<std::mutex> hold(abandonedLock);
  Abandoned().push_back(lookup);
}

void FreeFinishedLookups() {
  std::lock_guard<std::mutex> hold(abandonedLock);
  auto& lookups = Abandoned();
  for (size_t k = 0; k < lookups.size();) {
    Lookup* lookup = lookups[k];
    if (::gai_error(&lookup->request) == EAI_INPROGRESS) {
      ++k;
      continue;
    }
    if (lookup->request.ar_result) ::freeaddrinfo(lookup->request.ar_result);
    delete lookup;
    lookups[k] = lookups.back();
    lookups.pop_back();
  }
}

}  // namespace

void NameLookup::Start(const char* host, int resultPort, NetAddress* results, int resultCapacity) {
  Abandon();
  port = resultPort;
  out = results;
  capacity = resultCapacity;
  found = 0;
  if (capacity > 0 && out[0].Parse(host, port)) {
    found = 1;
    return;
  }
  FreeFinishedLookups();
  auto* lookup = new (std::nothrow) Request;
  if (!lookup) return;
  lookup->host = host;
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[1] = {&lookup->request};
  if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    return;
  }
  request = lookup;
}

int NameLookup::Wait(std::int64_t deadlineMs) {
  if (request == nullptr) {
    if (found == 0) SetLastError(WaitFailure(ERROR_INTERNET_NAME_NOT_RESOLVED));
    return found;
  }
  gaicb* list[1] = {&request->request};
  while (::gai_error(&request->request) == EAI_INPROGRESS && !waitsCancelled) {
    const std::int64_t left = deadlineMs - MonotonicMs();
    if (left <= 0) break;
    const timespec wait{static_cast<time_t>(left / 1000),
                        static_cast<long>(left % 1000) * 1000000L};
    ::gai_suspend(list, 1, &wait);  // returns early on signals and on completion
  }
  if (::gai_error(&request->request) == EAI_INPROGRESS) {
    if (!waitsCancelled) return -1;
    Abandon();
    return 0;
  }
  return Take();
}

// The addresses of a finished look-up, with the port.
int NameLookup::Take() {
  addrinfo* list = ::gai_error(&request->request) == 0 ? request->request.ar_result : nullptr;
  if (!list && request->request.ar_result) ::freeaddrinfo(request->request.ar_result);
  delete request;
  request = nullptr;
  int count = 0;
  for (addrinfo* a = list; a != nullptr && count < capacity; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    if (a->ai_addrlen > sizeof out[count].storage) continue;
    std::memset(out[count].storage, 0, sizeof out[count].storage);
    std::memcpy(out[count].storage, a->ai_addr, a->ai_addrlen);
    out[count].length = a->ai_addrlen;
    out[count].SetPort(port);
    ++count;
  }
  if (list) ::freeaddrinfo(list);
  if (count == 0) SetLastError(WaitFailure(ERROR_INTERNET_NAME_NOT_RESOLVED));
  return count;
}

void NameLookup::Abandon() {
  if (request == nullptr) return;
  if (::gai_error(&request->request) == EAI_INPROGRESS &&
      ::gai_cancel(&request->request) != EAI_CANCELED) {
    KeepAside(request);  // still running: the resolver's thread works on the request
  } else {
    if (request->request.ar_result) ::freeaddrinfo(request->request.ar_result);
    delete request;
  }
  request = nullptr;
  found = 0;
  SetLastError(WaitFailure(ERROR_INTERNET_NAME_NOT_RESOLVED));
}

int ResolveHost(const char* host, int port, NetAddress* out, int capacity, int timeoutMs) {
  NameLookup lookup;
  lookup.Start(host, port, out, capacity);
  const int count = lookup.Wait(MonotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs));
  if (count >= 0) return count;
  lookup.Abandon();
  return 0;
}

void NetSocket::Close() {
  if (fd >= 0) (void)::close(fd);  // a socket: what was sent is confirmed by the replies
  fd = -1;
}

void NetSocket::MoveFrom(NetSocket& other) {
  if (&other == this) return;
  Close();
  fd = other.fd;
  other.fd = -1;
}

bool NetSocket::Connect(const NetAddress& to, int timeoutMs, const NetAddress* source) {
  const int begun = BeginConnect(to, source);
  if (begun != 0) return begun > 0;
  const int ended = EndConnect(timeoutMs);
  if (ended == 0) Close();
  return ended > 0;
}

int NetSocket::BeginConnect(const NetAddress& to, const NetAddress* source) {
  Close();
  fd = OpenStream(Raw(to)->sa_family);
  if (fd < 0) return -1;
  if (source != nullptr) {
    NetAddress from = *source;
    from.SetPort(0);
    // The port is left to connect(), which needs only the four addresses and ports to be
    // unique, instead of bind(), which looks for a port no other socket holds: at a high
    // rate of data connections the TIME_WAIT sockets of the closed ones fill the range,
    // and bind's search slows from thousands of connections a second to tens. The address
    // is reusable so that those TIME_WAIT sockets never hold a port the other side wants
    // to listen on.
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    (void)::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    if (::bind(fd, Raw(from), from.length) != 0) {
      Close();
      SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
      return -1;
    }
  }
  if (::connect(fd, Raw(to), to.length) == 0) {
    NoDelay(fd);
    return 1;
  }
  if (errno == EINPROGRESS) return 0;
  SetLastError(ConnectError(errno));
  Close();
  return -1;
}

int NetSocket::EndConnect(int timeoutMs) {
  const int done = FinishConnect(fd, timeoutMs);
  if (done > 0) NoDelay(fd);
  if (done < 0) Close();
  return done;
}

bool NetSocket::Listen(const NetAddress& local, int backlog) {
  Close();
  fd = OpenStream(Raw(local)->sa_family);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, Raw(local), local.length) != 0 || ::listen(fd, backlog) != 0) {
    Close();
    return Fail(ERROR_INTERNET_INTERNAL_ERROR);
  }
  return true;
}

bool NetSocket::LocalAddress(NetAddress* out) const {
  socklen_t size = sizeof out->storage;
  if (fd < 0 || ::getsockname(fd, Raw(*out), &size) != 0) return Fail(ERROR_INVALID_HANDLE);
  out->length = size;
  return true;
}

bool NetSocket::PeerAddress(NetAddress* out) const {
  socklen_t size = sizeof out->storage;
  if (fd < 0 || ::getpeername(fd, Raw(*out), &size) != 0) return Fail(ERROR_INVALID_HANDLE);
  out->length = size;
  return true;
}

bool NetSocket::Accept(NetSocket* out, const NetAddress* allowedPeer, std::int64_t deadlineMs,
                       const NetSocket* alsoWatch, bool* watchReady, bool watchPending) {
  if (watchReady != nullptr) *watchReady = false;
  // A deadline already passed still looks once at what is waiting.
  for (bool last = false; !last;) {
    std::int64_t left = deadlineMs - MonotonicMs();
    if (left <= 0) left = 0;
    last = left == 0;
    pollfd fds[2] = {{fd, POLLIN, 0}, {alsoWatch ? alsoWatch->fd : -1, POLLIN, 0}};
    const int n = PollFor(fds, alsoWatch ? 2 : 1, watchPending ? 0 : static_cast<int>(left));
    if (n < 0) return Fail(WaitFailure(ERROR_INTERNET_INTERNAL_ERROR));
    if ((fds[0].revents & POLLIN) == 0) {
      if (fds[1].revents == 0 && !watchPending) continue;
      if (watchReady != nullptr) *watchReady = true;
      return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
    }
    NetAddress peer;
    socklen_t size = sizeof peer.storage;
    const int got = ::accept4(fd, Raw(peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (got < 0) continue;  // the peer gave up before we took it; wait for another
    peer.length = size;
    if (allowedPeer != nullptr && !peer.SameHost(*allowedPeer)) {
      (void)::close(got);  // not the server we talk to: never read what it sends
      continue;
    }
    out->Close();
    out->fd = got;
    NoDelay(got);
    return true;
  }
  return Fail(ERROR_INTERNET_TIMEOUT);
}

bool NetSocket::SendAll(const void* data, std::size_t length, int timeoutMs, std::size_t* sent) {
  return SendWaiting(data, length, -1, timeoutMs, sent);
}

bool NetSocket::SendUntil(const void* data, std::size_t length, std::int64_t deadlineMs,
                          std::size_t* sent) {
  return SendWaiting(data, length, deadlineMs, 0, sent);
}

// Each wait for room lasts eachWaitMs, or (deadlineMs >= 0) until the deadline.
bool NetSocket::SendWaiting(const void* data, std::size_t length, std::int64_t deadlineMs,
                            int eachWaitMs, std::size_t* sent) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::send(fd, bytes + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      SetLastError(StreamError(errno));
      break;
    }
    std::int64_t waitMs = eachWaitMs;
    if (deadlineMs >= 0) waitMs = deadlineMs - MonotonicMs();
    const int ready = PollOne(fd, POLLOUT, waitMs > 0 ? static_cast<int>(waitMs) : 0);
    if (ready <= 0) {
      SetLastError(ready == 0 ? ERROR_INTERNET_TIMEOUT
                              : WaitFailure(ERROR_INTERNET_CONNECTION_ABORTED));
      break;
    }
  }
  if (sent != nullptr) *sent = done;
  return done == length;
}

long NetSocket::Receive(void* buffer, std::size_t size, int timeoutMs) {
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SetLastError(StreamError(errno));
      return -1;
    }
    const int ready = PollOne(fd, POLLIN, timeoutMs);
    if (ready <= 0) {
      SetLastError(ready == 0 ? ERROR_INTERNET_TIMEOUT
                              : WaitFailure(ERROR_INTERNET_CONNECTION_ABORTED));
      return -1;
    }
  }
}

int NetSocket::WaitReadable(int timeoutMs) const {
  const int n = PollOne(fd, POLLIN, timeoutMs);
  return n > 0 ? 1 : n;
}

void NetSocket::ShutdownWrite() {
  if (fd >= 0) ::shutdown(fd, SHUT_WR);
}

}  // namespace plat
