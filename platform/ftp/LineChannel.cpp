#include "platform/ftp/LineChannel.h"

#include <cstring>

#include "platform/LastError.h"

namespace plat {

long LineChannel::SocketStream::ReceiveUntil(void* buffer, std::size_t size,
                                             std::int64_t deadlineMs) {
  const std::int64_t left = deadlineMs - MonotonicMs();
  return socket->Receive(buffer, size, left > 0 ? static_cast<int>(left) : 0);
}

bool LineChannel::SocketStream::SendUntil(const void* data, std::size_t length,
                                          std::int64_t deadlineMs) {
  return socket->SendUntil(data, length, deadlineMs, nullptr);
}

bool LineChannel::SendLine(const char* text, int timeoutMs) {
  const std::size_t length = std::strlen(text);
  if (length > kMaxReplyLineBytes || std::strpbrk(text, "\r\n") != nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::memcpy(out, text, length);
  out[length] = '\r';
  out[length + 1] = '\n';
  const bool sent = stream.SendUntil(out, length + 2, stream.NowMs() + timeoutMs);
  // A line may carry a password: it is not kept once sent.
  std::memset(out, 0, length + 2);
  return sent;
}

// Takes a complete line from the buffer when there is one; sets *result when the buffered
// text can never become a line within the bound.
bool LineChannel::TakeLine(const char** line, std::size_t* length, Result* result) {
  const void* found = std::memchr(in + start, '\n', end - start);
  if (found == nullptr) {
    // Room for a longest line and its CR; anything beyond without LF is too long.
    if (end - start > kMaxReplyLineBytes + 1) *result = kTooLong;
    return false;
  }
  const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - in);
  std::size_t stop = lf;
  if (stop > start && in[stop - 1] == '\r') --stop;
  if (stop - start > kMaxReplyLineBytes) {
    *result = kTooLong;
    return false;
  }
  in[stop] = '\0';
  *line = in + start;
  *length = stop - start;
  wireBytes = lf + 1 - start;
  lineCut = false;
  lineHadNul = std::memchr(*line, '\0', *length) != nullptr;
  start = lf + 1;
  *result = kLine;
  return true;
}

// Inside a line that was too long: drops what is buffered up to its end, and gives the text
// kept from its start once the end has come.
bool LineChannel::SkipRestOfLine(const char** line, std::size_t* length) {
  const void* found = std::memchr(in + start, '\n', end - start);
  if (found == nullptr) {
    cutHadNul = cutHadNul || std::memchr(in + start, '\0', end - start) != nullptr;
    cutWire += end - start;
    start = end = 0;
    return false;
  }
  const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - in);
  cutHadNul = cutHadNul || std::memchr(in + start, '\0', lf - start) != nullptr;
  cutWire += lf + 1 - start;
  start = lf + 1;
  skipping = false;
  *line = cut;
  *length = kMaxReplyLineBytes;
  wireBytes = cutWire;
  lineCut = true;
  lineHadNul = cutHadNul;
  return true;
}

LineChannel::Result LineChannel::ReadLine(const char** line, std::size_t* length,
                                          std::int64_t deadlineMs, bool tryOnce) {
  for (;;) {
    if (skipping) {
      if (SkipRestOfLine(line, length)) return kLine;
    } else {
      Result result = kLine;
      if (TakeLine(line, length, &result)) return kLine;
      if (result == kTooLong && !cutLongLines) return kTooLong;
      if (result == kTooLong) {
        std::memcpy(cut, in + start, kMaxReplyLineBytes);
        cut[kMaxReplyLineBytes] = '\0';
        skipping = true;
        cutWire = 0;
        cutHadNul = false;
        continue;
      }
    }
    std::memmove(in, in + start, end - start);
    end -= start;
    start = 0;
    if (deadlineMs - stream.NowMs() <= 0 && !tryOnce) {
      SetLastError(ERROR_INTERNET_TIMEOUT);
      return kTimeout;
    }
    tryOnce = false;
    const long n = stream.ReceiveUntil(in + end, sizeof in - end, deadlineMs);
    if (n == 0) {
      SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
      return kClosed;
    }
    if (n < 0) return GetLastError() == ERROR_INTERNET_TIMEOUT ? kTimeout : kFailed;
    end += static_cast<std::size_t>(n);
  }
}

}  // namespace plat
