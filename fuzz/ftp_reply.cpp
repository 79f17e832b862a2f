// The reply parser, fed the input's lines as the line channel gives them (split at LF, a CR
// before it dropped). A malformed reply starts the next one, as a new connection would.
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/ftp/FtpReply.h"

using plat::FtpReply;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The three-digit code a line starts with, or -1.
int LeadingCode(const char* line, std::size_t length) {
  if (length < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return -1;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  FtpReply reply;
  int lines = 0;       // of the reply being assembled
  int firstCode = -1;  // the code its first line starts with
  std::size_t start = 0;
  while (start < size) {
    const void* lf = std::memchr(text + start, '\n', size - start);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : size;
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    const char* line = text + start;
    const std::size_t length = stop - start;
    start = end + 1;

    if (++lines == 1) firstCode = LeadingCode(line, length);
    const FtpReply::Step step = reply.Feed(line, length);

    // The text kept is the line's start, cut to the bound and zero-terminated.
    const std::size_t kept = std::strlen(reply.Text());
    FUZZ_CHECK(kept <= plat::kMaxReplyLineBytes);
    FUZZ_CHECK(std::memcmp(reply.Text(), line, kept) == 0);
    FUZZ_CHECK(kept == (length < plat::kMaxReplyLineBytes ? length : plat::kMaxReplyLineBytes) ||
               line[kept] == '\0');

    // A NUL byte anywhere in a line is out of the protocol.
    if (std::memchr(line, '\0', length) != nullptr) {
      FUZZ_CHECK(step == FtpReply::kMalformed || step == FtpReply::kTooLarge);
    }

    if (step == FtpReply::kMore) {
      // Only a first line "ddd-" opens a reply, and the bound on lines holds.
      FUZZ_CHECK(lines <= plat::kMaxReplyLines);
      FUZZ_CHECK(firstCode >= 100 && firstCode < 600);
      FUZZ_CHECK(reply.Code() == firstCode);
      continue;
    }
    if (step == FtpReply::kDone) {
      // The code is the first line's, of class 1 to 5; the reply ends at a line of that code
      // followed by a space or nothing.
      FUZZ_CHECK(reply.Code() == firstCode);
      FUZZ_CHECK(reply.Class() >= 1 && reply.Class() <= 5);
      FUZZ_CHECK(LeadingCode(line, length) == firstCode);
      FUZZ_CHECK(length == 3 || line[3] == ' ');
      FUZZ_CHECK(lines <= plat::kMaxReplyLines);
    }
    reply.Reset();
    FUZZ_CHECK(reply.Code() == 0 && reply.Text()[0] == '\0');
    lines = 0;
  }
  return 0;
}
