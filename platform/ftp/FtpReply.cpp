#include "platform/ftp/FtpReply.h"

#include <cstring>

namespace plat {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The code of a line "ddd" or "ddd text", or 0 for any other line.
int FinalLineCode(const char* line, std::size_t length) {
  if (length < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
  if (length > 3 && line[3] != ' ') return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

void FtpReply::Reset() {
  code = 0;
  lines = 0;
  bytes = 0;
  text[0] = '\0';
}

FtpReply::Step FtpReply::Feed(const char* line, std::size_t length, std::size_t wireBytes) {
  const std::size_t kept = length < kMaxReplyLineBytes ? length : kMaxReplyLineBytes;
  std::memcpy(text, line, kept);
  text[kept] = '\0';
  bytes += wireBytes != 0 ? wireBytes : length + 2;
  if (++lines > kMaxReplyLines || bytes > kMaxReplyBytes) return kTooLarge;
  // Reply text is text: a NUL byte in it is out of the protocol, whatever line it is in.
  if (std::memchr(line, '\0', length) != nullptr) return kMalformed;
  if (lines == 1) return First(line, length);
  // A continuation ends at a line that starts with the same code and a space.
  return FinalLineCode(line, length) == code ? kDone : kMore;
}

FtpReply::Step FtpReply::First(const char* line, std::size_t length) {
  if (length < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) {
    return kMalformed;
  }
  if (line[0] < '1' || line[0] > '5') return kMalformed;
  code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  if (length == 3 || line[3] == ' ') return kDone;
  return line[3] == '-' ? kMore : kMalformed;
}

}  // namespace plat
