#include "platform/ftp/FtpConnection.h"

#include <cstdio>
#include <cstring>

#include "platform/LastError.h"
#include "platform/ftp/DataPort.h"
#include "platform/ftp/HostPort.h"

namespace plat {

namespace {

FtpTimeouts currentTimeouts;

// Addresses of one name tried in turn; a few, so that the time spent stays bounded.
constexpr int kMaxAddressesTried = 4;
// "120 ready in n minutes" replies taken before the greeting proper.
constexpr int kMaxPreliminaryGreetings = 3;
// The QUIT reply is a courtesy; nothing waits for it long.
constexpr int kQuitReplyMs = 1000;
constexpr std::size_t kHostBytes = 256;

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

}  // namespace

FtpTimeouts GetFtpTimeouts() { return currentTimeouts; }
void SetFtpTimeouts(const FtpTimeouts& timeouts) { currentTimeouts = timeouts; }

bool FtpConnection::Open(const char* server, int defaultPort, const char* user,
                         const char* password) {
  if (!ConnectControl(server, defaultPort)) return false;
  if (Greet() && Login(user, password) && Exchange("TYPE I") != 0) {
    if (reply.Class() == 2) return true;
    Refused();
  }
  const DWORD why = GetLastError();
  control.Close();
  SetLastError(why);
  return false;
}

bool FtpConnection::ConnectControl(const char* server, int defaultPort) {
  char host[kHostBytes];
  int port = 0;
  if (!SplitHostPort(server, defaultPort, host, sizeof host, &port)) {
    return Fail(ERROR_INTERNET_INVALID_URL);
  }
  NetAddress candidates[kMaxAddressesTried];
  const int count =
      ResolveHost(host, port, candidates, kMaxAddressesTried, currentTimeouts.connectMs);
  for (int k = 0; k < count; ++k) {
    if (!control.Connect(candidates[k], currentTimeouts.connectMs)) continue;
    channel.Reset();
    if (control.PeerAddress(&peer) && control.LocalAddress(&local)) return true;
    control.Close();
  }
  return false;
}

bool FtpConnection::Greet() {
  for (int k = 0; k <= kMaxPreliminaryGreetings; ++k) {
    if (ReadReply(currentTimeouts.replyMs) == 0) return false;
    if (reply.Class() == 2) return true;
    if (reply.Class() != 1) return Fail(ERROR_INTERNET_CANNOT_CONNECT);
  }
  return Fail(ERROR_INTERNET_CANNOT_CONNECT);
}

bool FtpConnection::Login(const char* user, const char* password) {
  if (!Format("USER", user)) return false;
  const int code = Exchange(command);
  if (code == 230) return true;
  if (code != 331) return code == 0 ? false : Fail(ERROR_INTERNET_LOGIN_FAILURE);
  // An empty password is sent as a bare PASS; the password is never kept after this.
  const bool fits = password[0] == '\0' ? Format("PASS", nullptr) : Format("PASS", password);
  const int answer = fits ? Exchange(command) : 0;
  std::memset(command, 0, sizeof command);
  if (answer == 230 || answer == 202) return true;
  return answer == 0 ? false : Fail(ERROR_INTERNET_LOGIN_FAILURE);
}

bool FtpConnection::BeginTransfer(const char* name, bool forReading) {
  if (broken) return Fail(ERROR_FTP_DROPPED);
  if (transferOpen) return Fail(ERROR_FTP_TRANSFER_IN_PROGRESS);
  const char* verb = forReading ? "RETR" : "STOR";
  // A name that cannot be sent is refused before anything goes to the server.
  if (!Format(verb, name) || !SendDataPort()) return false;
  Format(verb, name);
  if (Exchange(command) == 0) {
    listener.Close();
    return false;
  }
  if (reply.Class() != 1) {
    listener.Close();
    return Refused();
  }
  if (!AcceptData()) return false;
  transferOpen = true;
  reading = forReading;
  ended = false;
  return true;
}

// Listens on the control connection's own local address, on a port the system picks, and
// tells the server where: PORT for IPv4, EPRT for IPv6 (RFC 2428).
bool FtpConnection::SendDataPort() {
  NetAddress here = local;
  here.SetPort(0);
  if (!listener.Listen(here, 1) || !listener.LocalAddress(&here)) return false;
  if (!FormatDataPortCommand(here, command, sizeof command)) {
    listener.Close();
    return Fail(ERROR_INTERNET_INTERNAL_ERROR);
  }
  if (Exchange(command) == 0) {
    listener.Close();
    return false;
  }
  if (reply.Class() == 2) return true;
  listener.Close();
  return Refused();
}

// Waits for the server's data connection, from the control peer's address only, while
// watching the control connection for a refusal (such as 425) instead. A server sends its
// final reply only after its data connection was made, so a connection waiting is taken
// even when that reply has arrived already.
bool FtpConnection::AcceptData() {
  bool controlSpoke = false;
  const bool accepted = listener.Accept(&data, &peer, MonotonicMs() + currentTimeouts.acceptMs,
                                        &control, &controlSpoke, channel.HasBuffered());
  listener.Close();
  if (accepted) return true;
  if (!controlSpoke) return Break(GetLastError()) != 0;
  if (ReadReply(currentTimeouts.replyMs) == 0) return false;
  return Refused();
}

bool FtpConnection::Read(void* buffer, std::size_t wanted, std::size_t* delivered) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  bool ok = true;
  while (got < wanted && !ended) {
    const long n = data.Receive(bytes + got, wanted - got, currentTimeouts.dataMs);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) ended = true;
    got += static_cast<std::size_t>(n);
  }
  *delivered = got;
  return ok;
}

bool FtpConnection::Write(const void* bytes, std::size_t length, std::size_t* taken) {
  return data.SendAll(bytes, length, currentTimeouts.dataMs, taken);
}

bool FtpConnection::EndTransfer() {
  if (!transferOpen) return false;
  // Closing with bytes unread resets the stream, so a server still sending stops at once.
  data.Close();
  transferOpen = false;
  // After an upload the server may still be writing what it took: it has longer to answer.
  if (ReadReply(reading ? currentTimeouts.replyMs : currentTimeouts.finalReplyMs) == 0) {
    return false;
  }
  if (reply.Class() == 2) return true;
  // 426 or 451 after an early close, 552 for an upload too large: the transfer is over (not
  // whole) and the connection in step.
  if (reply.Class() == 4 || reply.Class() == 5) return Fail(ERROR_INTERNET_EXTENDED_ERROR);
  return Break(ERROR_FTP_DROPPED) != 0;
}

void FtpConnection::Quit() {
  if (transferOpen) EndTransfer();
  if (!broken && control.IsOpen() && channel.SendLine("QUIT", kQuitReplyMs)) {
    ReadReply(kQuitReplyMs);
  }
  control.Close();
  listener.Close();
  data.Close();
}

int FtpConnection::Exchange(const char* text) {
  if (broken) return Break(ERROR_FTP_DROPPED);
  if (!channel.SendLine(text, currentTimeouts.replyMs)) {
    return GetLastError() == ERROR_INVALID_DATA ? 0 : Break(GetLastError());
  }
  return ReadReply(currentTimeouts.replyMs);
}

int FtpConnection::ReadReply(int timeoutMs) {
  if (broken) return Break(ERROR_FTP_DROPPED);
  reply.Reset();
  const std::int64_t deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    const char* line = nullptr;
    std::size_t length = 0;
    const LineChannel::Result got = channel.ReadLine(&line, &length, deadline);
    if (got == LineChannel::kTooLong) return Break(ERROR_FTP_DROPPED);
    if (got != LineChannel::kLine) return Break(GetLastError());
    const FtpReply::Step step = reply.Feed(line, length);
    if (step == FtpReply::kMalformed) return Break(ERROR_FTP_DROPPED);
    if (step == FtpReply::kDone) break;
  }
  // 421: the server is closing the connection.
  if (reply.Code() == 421) return Break(ERROR_FTP_DROPPED);
  return reply.Code();
}

bool FtpConnection::Refused() {
  if (reply.Class() == 4 || reply.Class() == 5) return Fail(ERROR_INTERNET_EXTENDED_ERROR);
  // Any other answer is out of place here: the conversation is out of step.
  return Break(ERROR_FTP_DROPPED) != 0;
}

int FtpConnection::Break(DWORD code) {
  broken = true;
  control.Close();
  listener.Close();
  data.Close();
  transferOpen = false;
  SetLastError(code);
  return 0;
}

bool FtpConnection::Format(const char* verb, const char* argument) {
  const int n = argument == nullptr
                    ? std::snprintf(command, sizeof command, "%s", verb)
                    : std::snprintf(command, sizeof command, "%s %s", verb, argument);
  if (n < 0 || static_cast<std::size_t>(n) > kMaxReplyLineBytes ||
      (argument != nullptr && std::strpbrk(argument, "\r\n") != nullptr)) {
    std::memset(command, 0, sizeof command);
    return Fail(ERROR_INVALID_DATA);
  }
  return true;
}

}  // namespace plat
