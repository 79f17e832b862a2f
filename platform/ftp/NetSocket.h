#pragma once
// TCP sockets for the FTP client and the simulated modem: non-blocking descriptors behind
// calls that each wait at most a given time, so that no peer can hold a caller longer than
// that. Failures set the layer's last-error value. No call allocates memory.
#include <cstddef>
#include <cstdint>

namespace plat {

// Milliseconds of a monotonic clock, for deadlines.
std::int64_t MonotonicMs();

// Ends every wait of the process at once, now and from now on: each fails with
// ERROR_INTERNET_OPERATION_CANCELLED. Safe to call from a signal handler, so that a tool's
// SIGINT or SIGTERM cuts a wait short instead of waiting it out. Call PrepareCancelWaits
// first, before the handler is installed.
void PrepareCancelWaits();
void CancelWaits();
bool WaitsCancelled();

// An IPv4 or IPv6 socket address, kept without the socket headers in this header.
struct NetAddress {
  alignas(8) unsigned char storage[128];  // holds a sockaddr_storage
  unsigned length = 0;

  // Numeric text ("127.0.0.1", "::1") and a port; false when the text is no address.
  bool Parse(const char* numericHost, int port);
  bool IsV6() const;
  int Port() const;
  void SetPort(int port);
  // The same IP address, whatever the ports.
  bool SameHost(const NetAddress& other) const;
  // The numeric host text, without the port; false when it does not fit.
  bool HostText(char* out, std::size_t size) const;
};

// How long a name look-up may take: as long as connecting may.
inline constexpr int kNameLookupMs = 5000;

// Resolves a host name or numeric address; fills at most `capacity` addresses with `port`
// and returns their number (0 on failure). Name look-up is the only call here that may
// allocate, which is why only connecting uses it; it waits at most timeoutMs for a name
// (a numeric address needs no look-up), whatever the system resolver's own time-outs.
int ResolveHost(const char* host, int port, NetAddress* out, int capacity,
                int timeoutMs = kNameLookupMs);

// The same look-up in steps, for a caller that must not wait on it: Start begins it (a
// numeric address is done at once), Wait looks at it, waiting until deadlineMs at most.
// Wait gives the number of addresses filled (as ResolveHost), or -1 while it still runs;
// a look-up given up before its end is left to the resolver and freed later.
class NameLookup {
 public:
  NameLookup() = default;
  ~NameLookup() { Abandon(); }
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  void Start(const char* host, int port, NetAddress* out, int capacity);
  int Wait(std::int64_t deadlineMs);
  bool Running() const { return request != nullptr; }
  // Gives up one still running (its result is never taken): ERROR_INTERNET_NAME_NOT_RESOLVED.
  void Abandon();

  struct Request;  // defined where the resolver is used

 private:
  int Take();

  Request* request = nullptr;
  int port = 0;
  NetAddress* out = nullptr;
  int capacity = 0;
  int found = 0;  // of a numeric address, or of a start that failed (0)
};

class NetSocket {
 public:
  NetSocket() = default;
  ~NetSocket() { Close(); }
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  bool IsOpen() const { return fd >= 0; }
  void Close();
  // Takes over the descriptor of `other`, closing its own first.
  void MoveFrom(NetSocket& other);

  int Descriptor() const { return fd; }
  // Connects within timeoutMs, from `source` (any port) when given.
  bool Connect(const NetAddress& to, int timeoutMs, const NetAddress* source = nullptr);
  // The same connect in two steps, without waiting in the first: 1 connected, 0 under way
  // (the socket becomes writable when it is decided), -1 failed (and closed).
  int BeginConnect(const NetAddress& to, const NetAddress* source = nullptr);
  // Waits at most timeoutMs for a connect under way: as BeginConnect; 0 when still undecided
  // (ERROR_INTERNET_TIMEOUT).
  int EndConnect(int timeoutMs);
  // Listens on `local` (port 0: a free one).
  bool Listen(const NetAddress& local, int backlog);
  bool LocalAddress(NetAddress* out) const;
  bool PeerAddress(NetAddress* out) const;

  // Waits until `deadlineMs` for a connection from the host of `allowedPeer` (any host when
  // null). A connection from any other host is closed unread and the wait goes on. When
  // `alsoWatch` becomes readable first, returns false with *watchReady set; `watchPending`
  // says it has something already (input its reader has buffered), so that only the
  // connections waiting now are taken before returning.
  bool Accept(NetSocket* out, const NetAddress* allowedPeer, std::int64_t deadlineMs,
              const NetSocket* alsoWatch = nullptr, bool* watchReady = nullptr,
              bool watchPending = false);

  // Sends all of data; each wait for room may last timeoutMs. *sent counts what went out.
  bool SendAll(const void* data, std::size_t length, int timeoutMs, std::size_t* sent);
  // Sends all of data before deadlineMs (MonotonicMs).
  bool SendUntil(const void* data, std::size_t length, std::int64_t deadlineMs, std::size_t* sent);
  // Receives up to size bytes within timeoutMs: the count, 0 at the peer's orderly end, or
  // -1 on failure or time-out. A timeoutMs of 0 only looks.
  long Receive(void* buffer, std::size_t size, int timeoutMs);
  // 1 when readable (data or end), 0 on time-out, -1 on failure.
  int WaitReadable(int timeoutMs) const;
  // Ends our direction of the stream (the peer reads its end); the socket stays open.
  void ShutdownWrite();

 private:
  bool SendWaiting(const void* data, std::size_t length, std::int64_t deadlineMs, int eachWaitMs,
                   std::size_t* sent);

  int fd = -1;
};

}  // namespace plat
