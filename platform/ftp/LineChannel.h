#pragma once
// Lines over a socket, as FTP's control connection carries them: text ended by CR LF (a lone
// LF is taken too). Both directions are bounded by kMaxReplyLineBytes per line, and every
// wait ends at a deadline, so neither a flood nor a silent peer can hold the reader.
#include <cstddef>
#include <cstdint>

#include "platform/ftp/FtpReply.h"
#include "platform/ftp/NetSocket.h"

namespace plat {

class LineChannel {
 public:
  enum Result { kLine, kTooLong, kTimeout, kClosed, kFailed };

  explicit LineChannel(NetSocket& socket) : socket(socket) {}
  LineChannel(const LineChannel&) = delete;
  LineChannel& operator=(const LineChannel&) = delete;

  // Forgets buffered input (for a new connection on the same socket object).
  void Reset() { start = end = 0; }
  // Input received but not yet taken as lines: the socket may show nothing more to read.
  bool HasBuffered() const { return end > start; }
  // Sends text and CR LF. A text with a line break of its own, or longer than a line may be,
  // is refused (ERROR_INVALID_DATA) and nothing is sent.
  bool SendLine(const char* text, int timeoutMs);
  // The next line, without its line break and zero-terminated; it stays valid until the next
  // call. kTooLong leaves the stream out of step: the caller must give the connection up.
  Result ReadLine(const char** line, std::size_t* length, std::int64_t deadlineMs);

 private:
  bool TakeLine(const char** line, std::size_t* length, Result* result);

  NetSocket& socket;
  char in[2 * kMaxReplyLineBytes];
  char out[kMaxReplyLineBytes + 2];
  std::size_t start = 0;
  std::size_t end = 0;
};

}  // namespace plat
