#pragma once
// What the FTP client waits on, given to it so that a test or a fuzzer can script the peer in
// memory and the time with it: a clock, and a transport that carries the control stream,
// listens for the server's data connection and carries that too. Every wait of the client
// is one call here with an absolute deadline on the clock; nothing else of the client waits
// or reads the time. A call whose deadline has already passed only tries once (nothing
// waits), and deadlines are instants of the one clock, not spans, so that a driver of many
// connections can keep them all on one clock and one poll.
#include <cstddef>
#include <cstdint>

#include "platform/Clock.h"
#include "platform/ftp/NetSocket.h"

namespace plat {

class FtpTransport {
 public:
  enum Stream { kControl, kData };

  virtual ~FtpTransport() = default;
  // Resolves host (a name or a numeric address) and connects the control stream to one of its
  // addresses, each attempt within attemptMs and all before deadlineMs; the last-error value
  // says why not.
  virtual bool ConnectControl(const char* host, int port, int attemptMs,
                              std::int64_t deadlineMs) = 0;
  // The control connection's own address and its peer's.
  virtual const NetAddress& LocalAddress() const = 0;
  virtual const NetAddress& PeerAddress() const = 0;
  // The same connect in steps, for a driver that waits on many connections itself: begins
  // it (resolving the name, which is the one step that may wait, for at most attemptMs) and
  // goes on with it, each call waiting until untilMs at most. 1: connected; 0: under way,
  // the control descriptor becomes writable when there is news, and ConnectWaitEnd says
  // when the attempt must be looked at again at the latest; -1: failed, the last-error value
  // says why. A transport without steps connects at once, within the same bounds.
  virtual int BeginConnect(const char* host, int port, int attemptMs, std::int64_t deadlineMs) {
    return ConnectControl(host, port, attemptMs, deadlineMs) ? 1 : -1;
  }
  virtual int ContinueConnect(std::int64_t /*untilMs*/) { return -1; }
  virtual std::int64_t ConnectWaitEnd() const { return 0; }
  // Listens for the data connection on the control connection's own address, on a port of
  // the system's choosing, and says where.
  virtual bool ListenForData(NetAddress* at) = 0;
  // Takes the data connection from the control peer's host before deadlineMs, or returns
  // false with *controlSpoke set when the control stream had something to read first
  // (controlPending: it has already, in its reader's buffer). Once the connection is taken
  // nothing listens any more; after a failure the listener stays until the data stream is
  // closed, so that a caller whose deadline has not come may look again.
  virtual bool AcceptData(std::int64_t deadlineMs, bool controlPending, bool* controlSpoke) = 0;
  // Up to size bytes before deadlineMs: the count, 0 at the peer's orderly end, -1 on a
  // failure or at the deadline (ERROR_INTERNET_TIMEOUT).
  virtual long Receive(Stream stream, void* buffer, std::size_t size, std::int64_t deadlineMs) = 0;
  // Sends all of data before deadlineMs; *sent counts what went out.
  virtual bool Send(Stream stream, const void* data, std::size_t length, std::int64_t deadlineMs,
                    std::size_t* sent) = 0;
  // Closes one stream: the data stream with any listener for it; the control stream and
  // everything with it.
  virtual void Close(Stream stream) = 0;
  virtual void CloseAll() = 0;
  virtual bool IsOpen(Stream stream) const = 0;
  // The descriptors a driver of many connections waits on (-1: none, or not a socket).
  virtual int Descriptor(Stream /*stream*/) const { return -1; }
  virtual int ListenerDescriptor() const { return -1; }
};

// The transport of the network: non-blocking sockets behind bounded waits.
class SocketTransport : public FtpTransport {
 public:
  explicit SocketTransport(const Clock& clock = SystemClock()) : clock(clock) {}

  bool ConnectControl(const char* host, int port, int attemptMs, std::int64_t deadlineMs) override;
  int BeginConnect(const char* host, int port, int attemptMs, std::int64_t deadlineMs) override;
  int ContinueConnect(std::int64_t untilMs) override;
  std::int64_t ConnectWaitEnd() const override;
  const NetAddress& LocalAddress() const override { return local; }
  const NetAddress& PeerAddress() const override { return peer; }
  bool ListenForData(NetAddress* at) override;
  bool AcceptData(std::int64_t deadlineMs, bool controlPending, bool* controlSpoke) override;
  long Receive(Stream stream, void* buffer, std::size_t size, std::int64_t deadlineMs) override;
  bool Send(Stream stream, const void* data, std::size_t length, std::int64_t deadlineMs,
            std::size_t* sent) override;
  void Close(Stream stream) override;
  void CloseAll() override;
  bool IsOpen(Stream stream) const override;
  int Descriptor(Stream stream) const override {
    return (stream == kControl ? control : data).Descriptor();
  }
  int ListenerDescriptor() const override { return listener.Descriptor(); }

 private:
  // Addresses of one name tried in turn; a few, so that the time spent stays bounded.
  static constexpr int kMaxAddressesTried = 4;
  // How often a name's look-up under way is looked at by a driver that does not wait on it.
  static constexpr int kLookUpLookMs = 10;

  int Left(std::int64_t deadlineMs) const;
  // The attempt on candidates[tried] and, when it fails at once, the next ones.
  int Resolved(std::int64_t untilMs);
  int StartAttempt();
  // The attempt that failed gives way to the next candidate.
  int NextAttempt();
  int Connected();
  NetSocket& Of(Stream stream) { return stream == kControl ? control : data; }

  const Clock& clock;
  NetSocket control;
  NetSocket listener;
  NetSocket data;
  NetAddress local;
  NetAddress peer;
  NetAddress candidates[kMaxAddressesTried];
  NameLookup lookup;
  bool resolving = false;
  int candidateCount = 0;
  int tried = 0;
  int attemptMs = 0;
  std::int64_t connectDeadline = 0;
  std::int64_t attemptEnd = 0;
};

}  // namespace plat
