#pragma once
// The pure part of the FTP client: it assembles one server reply from the lines of the
// control connection (RFC 959, 4.2). A reply is one line "ddd text", or several lines that
// start with "ddd-text" and end with a line "ddd text" of the same code; the lines between
// are free text:
//
//   220-Savro modem
//    any text
//   220 ready
//
// A first line without a three-digit code of class 1 to 5 followed by a space, a hyphen or
// the end of the line is malformed, and so is any line with a NUL byte. A reply may be long (a greeting with a banner, a help
// text), but not without end: one of more than kMaxReplyLines lines or kMaxReplyBytes bytes
// is too large. The line channel below keeps at most kMaxReplyLineBytes of a line's text.
#include <cstddef>

namespace plat {

inline constexpr std::size_t kMaxReplyLineBytes = 512;
inline constexpr int kMaxReplyLines = 1000;
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;

class FtpReply {
 public:
  enum Step { kMore, kDone, kMalformed, kTooLarge };

  // Takes the next line, without its line break; wireBytes is what it took on the wire,
  // line break and any text cut off included (0: the line and a CR LF).
  Step Feed(const char* line, std::size_t length, std::size_t wireBytes = 0);
  // Starts the next reply.
  void Reset();

  int Code() const { return code; }
  int Class() const { return code / 100; }
  // The text of the last line fed (for diagnostics), cut to the bound.
  const char* Text() const { return text; }

 private:
  Step First(const char* line, std::size_t length);

  int code = 0;
  int lines = 0;
  std::size_t bytes = 0;
  char text[kMaxReplyLineBytes + 1] = {};
};

}  // namespace plat
