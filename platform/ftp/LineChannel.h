#pragma once
// Lines over a byte stream, as FTP's control connection carries them: text ended by CR LF (a
// lone LF is taken too). Both directions are bounded by kMaxReplyLineBytes per line, and
// every wait ends at a deadline, so neither a flood nor a silent peer can hold the reader.
// A line longer than the bound is refused (kTooLong), or, where the reader asks for it,
// taken with its text cut to the bound (its first kMaxReplyLineBytes bytes) and the rest
// read and dropped (RFC 1123 asks a client that limits lines to recover).
#include <cstddef>
#include <cstdint>

#include "platform/ftp/FtpReply.h"
#include "platform/ftp/NetSocket.h"

namespace plat {

// The stream under a line channel, with the clock its deadlines are read on.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // As NetSocket::Receive, but until an absolute deadline.
  virtual long ReceiveUntil(void* buffer, std::size_t size, std::int64_t deadlineMs) = 0;
  virtual bool SendUntil(const void* data, std::size_t length, std::int64_t deadlineMs) = 0;
  virtual std::int64_t NowMs() const = 0;
};

class LineChannel {
 public:
  enum Result { kLine, kTooLong, kTimeout, kClosed, kFailed };

  explicit LineChannel(ByteStream& stream) : stream(stream) {}
  // Over a socket, on the monotonic clock.
  explicit LineChannel(NetSocket& socket) : socketStream(&socket), stream(socketStream) {}
  LineChannel(const LineChannel&) = delete;
  LineChannel& operator=(const LineChannel&) = delete;

  // Long lines are taken cut to the bound instead of refused.
  void CutLongLines(bool cut) { cutLongLines = cut; }
  // Forgets buffered input (for a new connection on the same socket object).
  void Reset() {
    start = end = 0;
    skipping = false;
  }
  // Input received but not yet taken as lines: the socket may show nothing more to read.
  bool HasBuffered() const { return end > start; }
  // Sends text and CR LF. A text with a line break of its own, or longer than a line may be,
  // is refused (ERROR_INVALID_DATA) and nothing is sent.
  bool SendLine(const char* text, int timeoutMs);
  // The next line, without its line break and zero-terminated; it stays valid until the next
  // call. kTooLong leaves the stream out of step: the caller must give the connection up.
  // tryOnce: a deadline already passed still takes what the stream has now, without waiting.
  Result ReadLine(const char** line, std::size_t* length, std::int64_t deadlineMs,
                  bool tryOnce = false);
  // The bytes the last line took on the wire, line break and any text cut off included.
  std::size_t LineWireBytes() const { return wireBytes; }
  bool LineWasCut() const { return lineCut; }
  // The last line held a NUL byte, in the text taken or in the part of a long line dropped.
  bool LineHadNul() const { return lineHadNul; }

 private:
  class SocketStream : public ByteStream {
   public:
    explicit SocketStream(NetSocket* socket) : socket(socket) {}
    long ReceiveUntil(void* buffer, std::size_t size, std::int64_t deadlineMs) override;
    bool SendUntil(const void* data, std::size_t length, std::int64_t deadlineMs) override;
    std::int64_t NowMs() const override { return MonotonicMs(); }

   private:
    NetSocket* socket;
  };

  bool TakeLine(const char** line, std::size_t* length, Result* result);
  bool SkipRestOfLine(const char** line, std::size_t* length);

  SocketStream socketStream{nullptr};
  ByteStream& stream;
  char in[2 * kMaxReplyLineBytes];
  char out[kMaxReplyLineBytes + 2];
  char cut[kMaxReplyLineBytes + 1];
  std::size_t start = 0;
  std::size_t end = 0;
  bool cutLongLines = false;
  bool skipping = false;  // inside a long line, dropping what comes until its end
  std::size_t cutWire = 0;
  bool cutHadNul = false;  // of the long line being dropped
  std::size_t wireBytes = 0;
  bool lineCut = false;
  bool lineHadNul = false;
};

}  // namespace plat
