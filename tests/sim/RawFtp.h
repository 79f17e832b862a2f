#pragma once
// A bare FTP control connection for the simulator's tests: lines sent as they are (several
// at once when a test wants them together) and replies read one by one, each wait bounded.
#include <cstdint>
#include <string>

#include "platform/ftp/LineChannel.h"
#include "platform/ftp/NetSocket.h"

struct RawFtp {
  RawFtp() : channel(control) {}
  RawFtp(const RawFtp&) = delete;
  RawFtp& operator=(const RawFtp&) = delete;

  // Connects to "HOST:PORT" (numeric IPv4).
  bool Connect(const std::string& address, int timeoutMs = 5000);
  // Sends the bytes as they are (CR LF included by the caller).
  bool Send(const std::string& bytes);
  // The code of the next reply (the last line of a multi-line one), 0 on time-out or end.
  int Reply(int timeoutMs = 5000);
  // Logs in and reads one frame through a data port of its own; the frame's bytes or "".
  std::string Frame(int timeoutMs = 5000);

  plat::NetSocket control;
  plat::LineChannel channel;
  std::string lastLine;
};

// Milliseconds of the monotonic clock.
std::int64_t NowMs();
