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

#include "platform/ftp/NetSocket.h"

namespace plat {

class FtpClock {
 public:
  virtual ~FtpClock() = default;
  // Milliseconds of a clock that never goes back.
  virtual std::int64_t NowMs() const = 0;
};

// The monotonic clock of the system.
const FtpClock& SystemClock();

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
  // Listens for the data connection on the control connection's own address, on a port of
  // the system's choosing, and says where.
  virtual bool ListenForData(NetAddress* at) = 0;
  // Takes the data connection from the control peer's host before deadlineMs, or returns
  // false with *controlSpoke set when the control stream had something to read first
  // (controlPending: it has already, in its reader's buffer). Stops listening either way.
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
};

// The transport of the network: non-blocking sockets behind bounded waits.
class SocketTransport : public FtpTransport {
 public:
  explicit SocketTransport(const FtpClock& clock = SystemClock()) : clock(clock) {}

  bool ConnectControl(const char* host, int port, int attemptMs, std::int64_t deadlineMs) override;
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

 private:
  int Left(std::int64_t deadlineMs) const;
  NetSocket& Of(Stream stream) { return stream == kControl ? control : data; }

  const FtpClock& clock;
  NetSocket control;
  NetSocket listener;
  NetSocket data;
  NetAddress local;
  NetAddress peer;
};

}  // namespace plat
