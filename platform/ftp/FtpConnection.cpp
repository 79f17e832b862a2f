#include "platform/ftp/FtpConnection.h"

#include <cstdio>
#include <cstring>

#include "platform/LastError.h"
#include "platform/ftp/DataPort.h"
#include "platform/ftp/HostPort.h"

namespace plat {

namespace {

FtpTimeouts currentTimeouts;

// "120 ready in n minutes" replies taken before the greeting proper.
constexpr int kMaxPreliminaryGreetings = 3;
// The QUIT reply is a courtesy; nothing waits for it long.
constexpr int kQuitReplyMs = 1000;
constexpr std::size_t kHostBytes = 256;

thread_local char lastResponse[kMaxReplyLineBytes + 1] = {};

void RecordResponse(const char* text) {
  std::strncpy(lastResponse, text, kMaxReplyLineBytes);
  lastResponse[kMaxReplyLineBytes] = '\0';
}

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

}  // namespace

FtpTimeouts GetFtpTimeouts() { return currentTimeouts; }
void SetFtpTimeouts(const FtpTimeouts& timeouts) { currentTimeouts = timeouts; }

void ClearLastResponse() { lastResponse[0] = '\0'; }
const char* LastResponse() { return lastResponse; }

long FtpConnection::ControlStream::ReceiveUntil(void* buffer, std::size_t size,
                                                std::int64_t deadlineMs) {
  return transport.Receive(FtpTransport::kControl, buffer, size, deadlineMs);
}

bool FtpConnection::ControlStream::SendUntil(const void* data, std::size_t length,
                                             std::int64_t deadlineMs) {
  std::size_t sent = 0;
  return transport.Send(FtpTransport::kControl, data, length, deadlineMs, &sent);
}

FtpConnection::FtpConnection(const FtpTimeouts& timeouts)
    : timeouts(timeouts),
      ownTransport(SystemClock()),
      transport(ownTransport),
      clock(SystemClock()) {
  channel.CutLongLines(true);
}

FtpConnection::FtpConnection(const FtpTimeouts& timeouts, FtpTransport& transport,
                             const FtpClock& clock)
    : timeouts(timeouts), ownTransport(clock), transport(transport), clock(clock) {
  channel.CutLongLines(true);
}

std::int64_t FtpConnection::WaitEnd(int waitMs) const {
  const std::int64_t end = clock.NowMs() + (waitMs < 0 ? 0 : waitMs);
  return end < deadline ? end : deadline;
}

bool FtpConnection::Open(const char* server, int defaultPort, const char* user,
                         const char* password) {
  deadline = clock.NowMs() + timeouts.loginMs;
  bool open = ConnectControl(server, defaultPort) && Greet() && Login(user, password) &&
              Exchange("TYPE I") != 0;
  if (open && reply.Class() != 2) open = Refused();
  deadline = kNoDeadline;
  if (open) return true;
  const DWORD why = GetLastError();
  transport.CloseAll();
  SetLastError(why);
  return false;
}

bool FtpConnection::ConnectControl(const char* server, int defaultPort) {
  char host[kHostBytes];
  int port = 0;
  bool portOutOfRange = false;
  if (!SplitHostPort(server, defaultPort, host, sizeof host, &port, &portOutOfRange)) {
    return Fail(portOutOfRange ? ERROR_FTP_PORT_OUT_OF_RANGE : ERROR_INTERNET_INVALID_URL);
  }
  if (!transport.ConnectControl(host, port, timeouts.connectMs, deadline)) return false;
  channel.Reset();
  return true;
}

// The server speaks first. Silence, or a connection closed before any reply, is no greeting.
bool FtpConnection::Greet() {
  for (int k = 0; k <= kMaxPreliminaryGreetings; ++k) {
    if (ReadReply(timeouts.replyMs) == 0) {
      const DWORD why = GetLastError();
      const bool silent = why == ERROR_INTERNET_TIMEOUT || why == ERROR_INTERNET_CONNECTION_ABORTED;
      return Fail(silent ? ERROR_FTP_NO_GREETING : why);
    }
    if (reply.Class() == 2) return true;
    if (reply.Class() != 1) return Fail(ERROR_INTERNET_EXTENDED_ERROR);
  }
  return Fail(ERROR_FTP_NO_GREETING);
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
  if (!Format(verb, name)) return false;
  // A read is bounded as a whole, from here to its final reply.
  deadline = forReading ? clock.NowMs() + timeouts.fetchMs : kNoDeadline;
  bool begun = SendDataPort();
  if (begun) {
    Format(verb, name);
    begun = Exchange(command) != 0;
    if (begun && reply.Class() != 1) begun = Refused();
    begun = begun && AcceptData();
  }
  if (!begun) {
    transport.Close(FtpTransport::kData);
    deadline = kNoDeadline;
    return false;
  }
  transferOpen = true;
  reading = forReading;
  ended = false;
  readTimedOut = false;
  return true;
}

// Listens on the control connection's own local address, on a port the system picks, and
// tells the server where: PORT for IPv4, EPRT for IPv6 (RFC 2428).
bool FtpConnection::SendDataPort() {
  NetAddress here;
  if (!transport.ListenForData(&here)) return false;
  if (!FormatDataPortCommand(here, command, sizeof command))
    return Fail(ERROR_INTERNET_INTERNAL_ERROR);
  if (Exchange(command) == 0) return false;
  if (reply.Class() == 2) return true;
  return Refused();
}

// Waits for the server's data connection, from the control peer's address only, while
// watching the control connection for a refusal (such as 425) instead. A server sends its
// final reply only after its data connection was made, so a connection waiting is taken
// even when that reply has arrived already.
bool FtpConnection::AcceptData() {
  bool controlSpoke = false;
  if (transport.AcceptData(WaitEnd(timeouts.acceptMs), channel.HasBuffered(), &controlSpoke)) {
    return true;
  }
  if (!controlSpoke) {
    const DWORD why = GetLastError();
    return Break(why == ERROR_INTERNET_TIMEOUT ? ERROR_FTP_NO_DATA_CONNECTION : why) != 0;
  }
  if (ReadReply(timeouts.replyMs) == 0) return false;
  // A transfer reported complete, with no data connection of ours: whatever connected was
  // not the server (and was turned away), or nothing did.
  if (reply.Class() == 2) return Break(ERROR_FTP_NO_DATA_CONNECTION) != 0;
  return Refused();
}

bool FtpConnection::Read(void* buffer, std::size_t wanted, std::size_t* delivered) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  bool ok = true;
  while (got < wanted && !ended) {
    const long n =
        transport.Receive(FtpTransport::kData, bytes + got, wanted - got, WaitEnd(timeouts.dataMs));
    if (n < 0) {
      readTimedOut = GetLastError() == ERROR_INTERNET_TIMEOUT;
      ok = false;
      break;
    }
    if (n == 0) ended = true;
    got += static_cast<std::size_t>(n);
  }
  *delivered = got;
  return ok;
}

// An upload is cut into pieces of uploadStallBytes, each of which must go out within
// uploadStallMs: a slow link may take its time, a stalled one fails.
bool FtpConnection::Write(const void* data, std::size_t length, std::size_t* taken) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t piece = timeouts.uploadStallBytes > 0 ? timeouts.uploadStallBytes : length;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < length) {
    const std::size_t size = length - done < piece ? length - done : piece;
    std::size_t sent = 0;
    ok = transport.Send(FtpTransport::kData, bytes + done, size,
                        clock.NowMs() + timeouts.uploadStallMs, &sent);
    done += sent;
  }
  *taken = done;
  return ok;
}

bool FtpConnection::EndTransfer() {
  if (!transferOpen) return false;
  // Closing with bytes unread resets the stream, so a server still sending stops at once.
  transport.Close(FtpTransport::kData);
  transferOpen = false;
  const bool outOfTime = reading && (readTimedOut || clock.NowMs() >= deadline);
  // After an upload the server may still be writing what it took: it has longer to answer,
  // counted from the last byte.
  const int waitMs = reading ? timeouts.replyMs : timeouts.finalReplyMs;
  const int code = outOfTime ? Break(ERROR_INTERNET_TIMEOUT) : ReadReply(waitMs);
  deadline = kNoDeadline;
  if (code == 0) return false;
  if (reply.Class() == 2) return true;
  // 426 or 451 after an early close, 552 for an upload too large: the transfer is over (not
  // whole) and the connection in step.
  if (reply.Class() == 4 || reply.Class() == 5) return Fail(ERROR_INTERNET_EXTENDED_ERROR);
  return Break(ERROR_FTP_DROPPED) != 0;
}

void FtpConnection::Quit() {
  if (transferOpen) EndTransfer();
  if (!broken && transport.IsOpen(FtpTransport::kControl) &&
      channel.SendLine("QUIT", kQuitReplyMs)) {
    ReadReply(kQuitReplyMs);
  }
  transport.CloseAll();
}

int FtpConnection::Exchange(const char* text) {
  if (broken) return Break(ERROR_FTP_DROPPED);
  const std::int64_t left = WaitEnd(timeouts.replyMs) - clock.NowMs();
  if (!channel.SendLine(text, left > 0 ? static_cast<int>(left) : 0)) {
    return GetLastError() == ERROR_INVALID_DATA ? 0 : Break(GetLastError());
  }
  return ReadReply(timeouts.replyMs);
}

int FtpConnection::ReadReply(int timeoutMs) {
  if (broken) return Break(ERROR_FTP_DROPPED);
  reply.Reset();
  const std::int64_t end = WaitEnd(timeoutMs);
  for (;;) {
    const char* line = nullptr;
    std::size_t length = 0;
    const LineChannel::Result got = channel.ReadLine(&line, &length, end);
    if (got == LineChannel::kTooLong) return Break(ERROR_FTP_REPLY_TOO_LONG);
    if (got != LineChannel::kLine) return Break(GetLastError());
    const FtpReply::Step step = reply.Feed(line, length, channel.LineWireBytes());
    if (step == FtpReply::kTooLarge) return Break(ERROR_FTP_REPLY_TOO_LONG);
    if (step == FtpReply::kMalformed) {
      RecordResponse(reply.Text());
      return Break(ERROR_FTP_DROPPED);
    }
    if (step == FtpReply::kDone) break;
  }
  RecordResponse(reply.Text());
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
  transport.CloseAll();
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
