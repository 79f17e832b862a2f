/*
 * Drives the client side of an FTP control session for tests. Connect opens the control socket,
 * Send writes to it, and Reply reads lines from it through the channel until one ends a reply.
 * Frame builds on both to fetch one frame in active mode, where the server connects back to a
 * listener opened here.
 */
#include "RawFtp.h"

#include <cstdlib>

#include "platform/ftp/DataPort.h"

std::int64_t NowMs() { return plat::MonotonicMs(); }

bool RawFtp::Connect(const std::string& address, int timeoutMs) {
  const std::size_t colon = address.rfind(':');
  plat::NetAddress to;
  if (colon == std::string::npos ||
      !to.Parse(address.substr(0, colon).c_str(), std::atoi(address.c_str() + colon + 1))) {
    return false;
  }
  return control.Connect(to, timeoutMs);
}

bool RawFtp::Send(const std::string& bytes) {
  return control.SendAll(bytes.data(), bytes.size(), 5000, nullptr);
}

int RawFtp::Reply(int timeoutMs) {
  // One deadline covers the whole reply, so continuation lines don't extend the wait.
  const std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    const char* line = nullptr;
    std::size_t length = 0;
    if (channel.ReadLine(&line, &length, deadline) != plat::LineChannel::kLine) return 0;
    lastLine.assign(line, length);
    // The last line of a reply is three digits and a space (or the digits alone).
    if (length >= 3 && (length == 3 || line[3] == ' ') && line[0] >= '1' && line[0] <= '5') {
      return std::atoi(lastLine.substr(0, 3).c_str());
    }
  }
}

std::string RawFtp::Frame(int timeoutMs) {
  plat::NetAddress local;
  plat::NetSocket listener, data;
  char port[128];
  if (!control.LocalAddress(&local)) return "";
  // Port 0 lets the system pick a free port, which LocalAddress then reads back for the PORT
  // command.
  local.SetPort(0);
  if (!listener.Listen(local, 1) || !listener.LocalAddress(&local) ||
      !plat::FormatDataPortCommand(local, port, sizeof port)) {
    return "";
  }
  // Expects an unread greeting, so Frame needs a fresh connection on which Reply has not yet taken
  // the 220.
  if (Reply(timeoutMs) != 220 || !Send("USER rdx7310\r\n") || Reply(timeoutMs) != 331 ||
      !Send("PASS\r\n") || Reply(timeoutMs) != 230 || !Send(std::string(port) + "\r\n") ||
      Reply(timeoutMs) != 200 || !Send("RETR savro:\r\n") || Reply(timeoutMs) != 150 ||
      !listener.Accept(&data, nullptr, NowMs() + timeoutMs)) {
    return "";
  }
  std::string frame;
  char chunk[4096];
  long n = 0;
  while ((n = data.Receive(chunk, sizeof chunk, timeoutMs)) > 0) frame.append(chunk, n);
  // Zero means the server closed the data connection; a negative result discards what was
  // received.
  return n == 0 && Reply(timeoutMs) == 226 ? frame : "";
}
