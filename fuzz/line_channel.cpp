// The line channel over a connected socket pair: the input is what the peer sends before it
// ends its side. Every line taken must be the next stretch of the input up to its line break
// (a CR before the LF dropped), and the channel must stop only where the input gives it cause:
// a line too long for the bound, or the end with no line break left. The input's first line is
// also sent the other way, and must arrive with CR LF or be refused.
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/LastError.h"
#include "platform/ftp/LineChannel.h"
#include "platform/ftp/NetSocket.h"

using plat::LineChannel;
using plat::NetSocket;

namespace {

// Within a socket pair's buffer, so that sending all before reading cannot block.
constexpr std::size_t kMaxInput = 64 * 1024;
constexpr int kWaitMs = 5000;

void CheckSending(NetSocket& near, NetSocket& far, const std::string& text) {
  LineChannel channel(near);
  const bool sent = channel.SendLine(text.c_str(), kWaitMs);
  const bool fits =
      text.size() <= plat::kMaxReplyLineBytes && text.find_first_of("\r\n") == std::string::npos;
  FUZZ_CHECK(sent == fits);
  if (!fits) {
    FUZZ_CHECK(plat::GetLastError() == plat::ERROR_INVALID_DATA);
    return;
  }
  std::string got;
  char buffer[1024];
  while (got.size() < text.size() + 2) {
    const long n = far.Receive(buffer, sizeof buffer, kWaitMs);
    FUZZ_CHECK(n > 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  FUZZ_CHECK(got == text + "\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const char* input = reinterpret_cast<const char*>(data);
  NetSocket ours;
  NetSocket peer;
  FUZZ_CHECK(NetSocket::Pair(&ours, &peer));
  FUZZ_CHECK(peer.SendAll(data, size, kWaitMs, nullptr));
  peer.ShutdownWrite();

  LineChannel channel(ours);
  std::size_t at = 0;  // where the next line must start in the input
  for (;;) {
    const char* line = nullptr;
    std::size_t length = 0;
    const LineChannel::Result result =
        channel.ReadLine(&line, &length, plat::MonotonicMs() + kWaitMs);
    const char* rest = input + at;
    const std::size_t left = size - at;
    const void* lf = std::memchr(rest, '\n', left);
    const std::size_t lineEnd =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - rest) : left;
    std::size_t textEnd = lineEnd;
    if (lf && textEnd > 0 && rest[textEnd - 1] == '\r') --textEnd;
    if (result == LineChannel::kLine) {
      FUZZ_CHECK(lf != nullptr);
      FUZZ_CHECK(length == textEnd && length <= plat::kMaxReplyLineBytes);
      FUZZ_CHECK(std::memcmp(line, rest, length) == 0 && line[length] == '\0');
      FUZZ_CHECK(channel.LineHadNul() == (std::memchr(line, '\0', length) != nullptr));
      at += lineEnd + 1;
      continue;
    }
    if (result == LineChannel::kTooLong) {
      // Either a whole line over the bound, or more than a line's room without a break.
      FUZZ_CHECK((lf && textEnd > plat::kMaxReplyLineBytes) ||
                 (!lf && left > plat::kMaxReplyLineBytes + 1));
      break;
    }
    // The peer's end: only a last stretch without a line break, within the bound, is left.
    FUZZ_CHECK(result == LineChannel::kClosed);
    FUZZ_CHECK(!lf && left <= plat::kMaxReplyLineBytes + 1);
    break;
  }

  std::size_t firstLine = 0;
  while (firstLine < size && firstLine <= plat::kMaxReplyLineBytes + 2 && input[firstLine] != '\n')
    ++firstLine;
  CheckSending(ours, peer, std::string(input, firstLine < size ? firstLine : size).c_str());
  return 0;
}
