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

FtpConnection::FtpConnection(const FtpTimeouts& timeouts, const Clock& clock)
    : timeouts(timeouts), ownTransport(clock), transport(ownTransport), clock(clock) {
  channel.CutLongLines(true);
}

FtpConnection::FtpConnection(const FtpTimeouts& timeouts, FtpTransport& transport,
                             const Clock& clock)
    : timeouts(timeouts), ownTransport(clock), transport(transport), clock(clock) {
  channel.CutLongLines(true);
}

std::int64_t FtpConnection::WaitEnd(int waitMs) const {
  const std::int64_t end = clock.NowMs() + (waitMs < 0 ? 0 : waitMs);
  return end < deadline ? end : deadline;
}

// --- The blocking calls: the machine driven until its operation is over. -----------------

FtpConnection::Progress FtpConnection::Run() {
  Progress progress = Advance(kNoDeadline);
  // Every wait of a blocking advance ends at a deadline of the operation's own, so each step
  // moves on; the loop only guards against a transport that returns early.
  while (progress == kPending) progress = Advance(kNoDeadline);
  return progress;
}

bool FtpConnection::Open(const char* server, int defaultPort, const char* userName,
                         const char* secret) {
  StartOpen(server, defaultPort, userName, secret);
  return Run() == kDone;
}

bool FtpConnection::BeginTransfer(const char* name, bool readingFile) {
  StartTransfer(name, readingFile);
  return Run() == kDone;
}

bool FtpConnection::Read(void* buffer, std::size_t count, std::size_t* delivered) {
  StartRead(buffer, count);
  const bool ok = Run() == kDone;
  *delivered = transferred;
  return ok;
}

bool FtpConnection::Write(const void* data, std::size_t length, std::size_t* taken) {
  StartWrite(data, length);
  const bool ok = Run() == kDone;
  *taken = transferred;
  return ok;
}

bool FtpConnection::EndTransfer() {
  StartEnd();
  return Run() == kDone;
}

void FtpConnection::Quit() {
  if (transferOpen) EndTransfer();
  if (!broken && transport.IsOpen(FtpTransport::kControl) &&
      channel.SendLine("QUIT", kQuitReplyMs)) {
    ReadReply(kQuitReplyMs);
  }
  transport.CloseAll();
  if (!broken) state = State::kClosed;
}

int FtpConnection::ReadReply(int timeoutMs) {
  ExpectReply(timeoutMs);
  int code = 0;
  while (AwaitReply(kNoDeadline, &code) == kWait) {
  }
  return code;
}

// --- Starting an operation. ---------------------------------------------------------------

void FtpConnection::Refuse(bool setError, DWORD code) {
  operation = Operation::kNone;
  outcome = kFailed;
  if (setError) SetLastError(code);
  outcomeError = GetLastError();
}

void FtpConnection::StartOpen(const char* server, int defaultPort, const char* userName,
                              const char* secret) {
  operation = Operation::kOpen;
  outcome = kPending;
  deadline = clock.NowMs() + timeouts.loginMs;
  bool portOutOfRange = false;
  if (!SplitHostPort(server, defaultPort, host, sizeof host, &port, &portOutOfRange)) {
    SetLastError(portOutOfRange ? ERROR_FTP_PORT_OUT_OF_RANGE : ERROR_INTERNET_INVALID_URL);
    Finish(false);
    return;
  }
  std::snprintf(user, sizeof user, "%s", userName);
  std::snprintf(password, sizeof password, "%s", secret);
  state = State::kConnecting;
  connectBegun = false;
  greetings = 0;
}

void FtpConnection::StartTransfer(const char* name, bool readingFile, bool pipelined) {
  if (broken) return Refuse(true, ERROR_FTP_DROPPED);
  if (transferOpen) return Refuse(true, ERROR_FTP_TRANSFER_IN_PROGRESS);
  const char* verb = readingFile ? "RETR" : "STOR";
  // A name that cannot be sent is refused before anything goes to the server.
  if (!FormatInto(transferCommand, verb, name)) return Refuse(false, 0);
  operation = Operation::kTransfer;
  outcome = kPending;
  forReading = readingFile;
  // A read is bounded as a whole, from here to its final reply.
  deadline = readingFile ? clock.NowMs() + timeouts.fetchMs : kNoDeadline;
  // Listens on the control connection's own local address, on a port the system picks, and
  // tells the server where: PORT for IPv4, EPRT for IPv6 (RFC 2428).
  NetAddress here;
  if (!transport.ListenForData(&here)) {
    Finish(false);
    return;
  }
  if (!FormatDataPortCommand(here, command, sizeof command)) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    Finish(false);
    return;
  }
  int code = 0;
  if (!SendCommand(command, &code) || (pipelined && !SendCommand(transferCommand, &code))) {
    Finish(false);
    return;
  }
  portCode = transferCode = 0;
  finalReplyEarly = false;
  state = pipelined ? State::kPortAndTransferCommand : State::kPort;
}

void FtpConnection::StartRead(void* buffer, std::size_t count) {
  operation = Operation::kRead;
  outcome = kPending;
  readInto = static_cast<unsigned char*>(buffer);
  wanted = count;
  transferred = 0;
  waitSet = false;
  state = State::kReading;
}

void FtpConnection::StartWrite(const void* data, std::size_t length) {
  operation = Operation::kWrite;
  outcome = kPending;
  writeFrom = static_cast<const unsigned char*>(data);
  wanted = length;
  transferred = 0;
  waitSet = false;
  state = State::kWriting;
}

void FtpConnection::StartEnd() {
  if (!transferOpen) return Refuse(false, 0);
  operation = Operation::kEnd;
  outcome = kPending;
  // Closing with bytes unread resets the stream, so a server still sending stops at once.
  transport.Close(FtpTransport::kData);
  transferOpen = false;
  // The final reply came before the data connection: it is the transfer's, and the
  // conversation is in step whatever the read came to.
  if (finalReplyEarly) {
    finalReplyEarly = false;
    Finish(true);
    return;
  }
  const bool outOfTime = reading && (readTimedOut || clock.NowMs() >= deadline);
  if (outOfTime) {
    Break(ERROR_INTERNET_TIMEOUT);
    Finish(false);
    return;
  }
  // After an upload the server may still be writing what it took: it has longer to answer,
  // counted from the last byte.
  ExpectReply(reading ? timeouts.replyMs : timeouts.finalReplyMs);
  state = State::kFinalReply;
}

// --- Advancing it. ------------------------------------------------------------------------

FtpConnection::Progress FtpConnection::Advance(std::int64_t waitUntilMs) {
  while (outcome == kPending) {
    if (StepOnce(waitUntilMs) == kWait) return kPending;
  }
  if (outcome == kFailed) SetLastError(outcomeError);
  return outcome;
}

FtpConnection::Step FtpConnection::StepOnce(std::int64_t waitUntil) {
  switch (state) {
    case State::kConnecting:
      return Connecting(waitUntil);
    case State::kGreeting:
      return Greeting(waitUntil);
    case State::kUser:
      return UserAnswered(waitUntil);
    case State::kPass:
      return PassAnswered(waitUntil);
    case State::kType:
      return TypeAnswered(waitUntil);
    case State::kPort:
      return PortAnswered(waitUntil);
    case State::kTransferCommand:
      return TransferAnswered(waitUntil);
    case State::kPortAndTransferCommand:
      return BothAnswered(waitUntil);
    case State::kAccept:
      return Accepting(waitUntil);
    case State::kAcceptReply:
      return AcceptAnswered(waitUntil);
    case State::kReading:
      return Reading(waitUntil);
    case State::kWriting:
      return Writing(waitUntil);
    case State::kFinalReply:
      return FinalAnswered(waitUntil);
    default:
      SetLastError(broken ? ERROR_FTP_DROPPED : ERROR_INVALID_HANDLE);
      return Finish(false);
  }
}

bool FtpConnection::StillPending(std::int64_t end, std::int64_t waitUntil) const {
  return GetLastError() == ERROR_INTERNET_TIMEOUT && waitUntil < end && clock.NowMs() < end;
}

FtpConnection::Step FtpConnection::Finish(bool ok) {
  const Operation finished = operation;
  operation = Operation::kNone;
  outcome = ok ? kDone : kFailed;
  const DWORD why = ok ? 0 : GetLastError();
  switch (finished) {
    case Operation::kOpen:
      ForgetLogin();
      deadline = kNoDeadline;
      if (ok) {
        state = State::kIdle;
      } else {
        transport.CloseAll();
        if (!broken) state = State::kClosed;
      }
      break;
    case Operation::kTransfer:
      if (ok) {
        transferOpen = true;
        reading = forReading;
        ended = false;
        readTimedOut = false;
        state = State::kTransfer;
      } else {
        transport.Close(FtpTransport::kData);
        deadline = kNoDeadline;
        if (!broken) state = State::kIdle;
      }
      break;
    case Operation::kRead:
    case Operation::kWrite:
      if (!broken) state = State::kTransfer;
      break;
    case Operation::kEnd:
      deadline = kNoDeadline;
      if (!broken) state = State::kIdle;
      break;
    case Operation::kNone:
      break;
  }
  if (!ok) {
    outcomeError = why;
    SetLastError(why);
  }
  return kOver;
}

// --- Open: connect, greeting, login, binary type. ------------------------------------------

FtpConnection::Step FtpConnection::Connecting(std::int64_t waitUntil) {
  int connected = 0;
  if (waitUntil == kNoDeadline) {
    connected = transport.ConnectControl(host, port, timeouts.connectMs, deadline) ? 1 : -1;
  } else if (!connectBegun) {
    connectBegun = true;
    connected = transport.BeginConnect(host, port, timeouts.connectMs, deadline);
  } else {
    connected = transport.ContinueConnect(waitUntil);
  }
  if (connected == 0) return kWait;
  if (connected < 0) return Finish(false);
  channel.Reset();
  ExpectReply(timeouts.replyMs);
  state = State::kGreeting;
  return kMoved;
}

// The server speaks first. Silence, or a connection closed before any reply, is no greeting;
// a few "120 ready in n minutes" replies may come before the greeting proper.
FtpConnection::Step FtpConnection::Greeting(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 0) {
    const DWORD why = GetLastError();
    const bool silent = why == ERROR_INTERNET_TIMEOUT || why == ERROR_INTERNET_CONNECTION_ABORTED;
    SetLastError(silent ? ERROR_FTP_NO_GREETING : why);
    return Finish(false);
  }
  if (reply.Class() == 2) return SendUser();
  if (reply.Class() != 1 || ++greetings > kMaxPreliminaryGreetings) {
    SetLastError(reply.Class() != 1 ? ERROR_INTERNET_EXTENDED_ERROR : ERROR_FTP_NO_GREETING);
    return Finish(false);
  }
  ExpectReply(timeouts.replyMs);
  return kMoved;
}

FtpConnection::Step FtpConnection::SendUser() {
  int code = 0;
  if (!Format("USER", user) || !SendCommand(command, &code)) return Finish(false);
  state = State::kUser;
  return kMoved;
}

FtpConnection::Step FtpConnection::UserAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 230) return SendType();
  if (code != 331) {
    if (code != 0) SetLastError(ERROR_INTERNET_LOGIN_FAILURE);
    return Finish(false);
  }
  // An empty password is sent as a bare PASS; the password is never kept after this.
  const bool fits = password[0] == '\0' ? Format("PASS", nullptr) : Format("PASS", password);
  ForgetLogin();
  const bool sent = fits && SendCommand(command, &code);
  std::memset(command, 0, sizeof command);
  if (!sent) return Finish(false);
  state = State::kPass;
  return kMoved;
}

FtpConnection::Step FtpConnection::PassAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 230 || code == 202) return SendType();
  if (code != 0) SetLastError(ERROR_INTERNET_LOGIN_FAILURE);
  return Finish(false);
}

FtpConnection::Step FtpConnection::SendType() {
  int code = 0;
  if (!SendCommand("TYPE I", &code)) return Finish(false);
  state = State::kType;
  return kMoved;
}

FtpConnection::Step FtpConnection::TypeAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 0) return Finish(false);
  return Finish(reply.Class() == 2 || Refused());
}

// --- A transfer: data port, the transfer command, the server's data connection. ------------

FtpConnection::Step FtpConnection::PortAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 0) return Finish(false);
  if (reply.Class() != 2) return Finish(Refused());
  if (!SendCommand(transferCommand, &code)) return Finish(false);
  state = State::kTransferCommand;
  return kMoved;
}

FtpConnection::Step FtpConnection::TransferAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 0) return Finish(false);
  if (reply.Class() != 1) return Finish(Refused());
  return AwaitAccept();
}

FtpConnection::Step FtpConnection::AwaitAccept() {
  stageEnd = acceptEnd = WaitEnd(timeouts.acceptMs);
  state = State::kAccept;
  return kMoved;
}

// The two replies of PORT and the transfer command sent together: a 200 and a 150, in
// either order. A refusal of either is read with the other, so the conversation stays in
// step; a refusal after a 150 is not, as the server may still connect or reply again.
FtpConnection::Step FtpConnection::BothAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 0) return Finish(false);
  int* slot = nullptr;
  if (reply.Class() == 1) {
    slot = &transferCode;
  } else if (reply.Class() == 2) {
    slot = &portCode;
  } else if (reply.Class() == 4 || reply.Class() == 5) {
    slot = portCode == 0 ? &portCode : &transferCode;
  }
  if (slot == nullptr || *slot != 0) {
    Break(ERROR_FTP_DROPPED);
    return Finish(false);
  }
  *slot = code;
  if (portCode == 0 || transferCode == 0) {
    ExpectReply(timeouts.replyMs);
    return kMoved;
  }
  const bool portTaken = portCode / 100 == 2;
  const bool transferBegun = transferCode / 100 == 1;
  if (portTaken && transferBegun) return AwaitAccept();
  if (transferBegun) {
    Break(ERROR_FTP_DROPPED);
    return Finish(false);
  }
  SetLastError(ERROR_INTERNET_EXTENDED_ERROR);
  return Finish(false);
}

// Waits for the server's data connection, from the control peer's address only, while
// watching the control connection for a refusal (such as 425) instead. A server sends its
// final reply only after its data connection was made, so a connection waiting is taken
// even when that reply has arrived already; one whose connection comes after its final
// reply is still waited for, within the same wait.
FtpConnection::Step FtpConnection::Accepting(std::int64_t waitUntil) {
  bool controlSpoke = false;
  if (transport.AcceptData(Until(stageEnd, waitUntil), channel.HasBuffered(), &controlSpoke)) {
    return Finish(true);
  }
  if (!controlSpoke) {
    if (StillPending(stageEnd, waitUntil)) return kWait;
    const DWORD why = GetLastError();
    Break(why == ERROR_INTERNET_TIMEOUT ? ERROR_FTP_NO_DATA_CONNECTION : why);
    return Finish(false);
  }
  ExpectReply(timeouts.replyMs);
  state = State::kAcceptReply;
  return kMoved;
}

FtpConnection::Step FtpConnection::AcceptAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 0) return Finish(false);
  // A read reported complete before its data connection was made: the connection may still
  // come (a server that connects without waiting for the handshake to end), and is waited
  // for until the accept wait ends; the final reply is in hand then. Anything more on the
  // control connection in the meantime is out of step.
  if (reply.Class() == 2 && forReading && !finalReplyEarly) {
    finalReplyEarly = true;
    stageEnd = acceptEnd;
    state = State::kAccept;
    return kMoved;
  }
  if (finalReplyEarly || reply.Class() == 2) {
    Break(finalReplyEarly ? ERROR_FTP_DROPPED : ERROR_FTP_NO_DATA_CONNECTION);
    return Finish(false);
  }
  return Finish(Refused());
}

// --- The data, and the final reply. ---------------------------------------------------------

FtpConnection::Step FtpConnection::Reading(std::int64_t waitUntil) {
  while (transferred < wanted && !ended) {
    if (!waitSet) stageEnd = WaitEnd(timeouts.dataMs);
    waitSet = true;
    const long n = transport.Receive(FtpTransport::kData, readInto + transferred,
                                     wanted - transferred, Until(stageEnd, waitUntil));
    if (n < 0) {
      if (StillPending(stageEnd, waitUntil)) return kWait;
      readTimedOut = GetLastError() == ERROR_INTERNET_TIMEOUT;
      return Finish(false);
    }
    waitSet = false;
    if (n == 0) ended = true;
    transferred += static_cast<std::size_t>(n);
  }
  return Finish(true);
}

// An upload is cut into pieces of uploadStallBytes, each of which must go out within
// uploadStallMs: a slow link may take its time, a stalled one fails.
FtpConnection::Step FtpConnection::Writing(std::int64_t waitUntil) {
  const std::size_t piece = timeouts.uploadStallBytes > 0 ? timeouts.uploadStallBytes : wanted;
  while (transferred < wanted) {
    if (!waitSet) {
      pieceLeft = wanted - transferred < piece ? wanted - transferred : piece;
      stageEnd = clock.NowMs() + timeouts.uploadStallMs;
      waitSet = true;
    }
    std::size_t sent = 0;
    const bool whole = transport.Send(FtpTransport::kData, writeFrom + transferred, pieceLeft,
                                      Until(stageEnd, waitUntil), &sent);
    transferred += sent;
    pieceLeft -= sent < pieceLeft ? sent : pieceLeft;
    if (whole) {
      waitSet = false;
      continue;
    }
    if (StillPending(stageEnd, waitUntil)) return kWait;
    return Finish(false);
  }
  return Finish(true);
}

FtpConnection::Step FtpConnection::FinalAnswered(std::int64_t waitUntil) {
  int code = 0;
  if (AwaitReply(waitUntil, &code) == kWait) return kWait;
  if (code == 0) return Finish(false);
  if (reply.Class() == 2) return Finish(true);
  // 426 or 451 after an early close, 552 for an upload too large: the transfer is over (not
  // whole) and the connection in step.
  if (reply.Class() == 4 || reply.Class() == 5) SetLastError(ERROR_INTERNET_EXTENDED_ERROR);
  if (reply.Class() != 4 && reply.Class() != 5) Break(ERROR_FTP_DROPPED);
  return Finish(false);
}

// --- Commands and replies. ------------------------------------------------------------------

int FtpConnection::Waiting(WaitFd out[2], std::int64_t* untilMs) const {
  *untilMs = kNoDeadline;
  if (outcome != kPending) return 0;
  const int control = transport.Descriptor(FtpTransport::kControl);
  switch (state) {
    case State::kConnecting:
      *untilMs = transport.ConnectWaitEnd();
      out[0] = {control, false, true};
      return 1;
    case State::kAccept:
      *untilMs = stageEnd;
      out[0] = {transport.ListenerDescriptor(), true, false};
      out[1] = {control, true, false};
      return 2;
    case State::kReading:
      *untilMs = waitSet ? stageEnd : clock.NowMs();
      out[0] = {transport.Descriptor(FtpTransport::kData), true, false};
      return 1;
    case State::kWriting:
      *untilMs = waitSet ? stageEnd : clock.NowMs();
      out[0] = {transport.Descriptor(FtpTransport::kData), false, true};
      return 1;
    default:
      *untilMs = stageEnd;
      out[0] = {control, true, false};
      return 1;
  }
}

bool FtpConnection::SendCommand(const char* text, int* code) {
  *code = 0;
  if (broken) {
    *code = Break(ERROR_FTP_DROPPED);
    return false;
  }
  const std::int64_t left = WaitEnd(timeouts.replyMs) - clock.NowMs();
  if (!channel.SendLine(text, left > 0 ? static_cast<int>(left) : 0)) {
    if (GetLastError() != ERROR_INVALID_DATA) Break(GetLastError());
    return false;
  }
  ExpectReply(timeouts.replyMs);
  return true;
}

void FtpConnection::ExpectReply(int timeoutMs) {
  if (!broken) reply.Reset();
  stageEnd = WaitEnd(timeoutMs);
}

FtpConnection::Step FtpConnection::AwaitReply(std::int64_t waitUntil, int* code) {
  *code = 0;
  if (broken) {
    Break(ERROR_FTP_DROPPED);
    return kOver;
  }
  const bool tryOnce = waitUntil < stageEnd;
  for (;;) {
    const char* line = nullptr;
    std::size_t length = 0;
    const LineChannel::Result got =
        channel.ReadLine(&line, &length, Until(stageEnd, waitUntil), tryOnce);
    if (got == LineChannel::kTimeout && StillPending(stageEnd, waitUntil)) return kWait;
    if (got == LineChannel::kTooLong) {
      Break(ERROR_FTP_REPLY_TOO_LONG);
      return kOver;
    }
    if (got != LineChannel::kLine) {
      Break(GetLastError());
      return kOver;
    }
    FtpReply::Step step = reply.Feed(line, length, channel.LineWireBytes());
    // A NUL in the part of a long line that was dropped breaks the reply as one in its text.
    if (step != FtpReply::kTooLarge && channel.LineHadNul()) step = FtpReply::kMalformed;
    if (step == FtpReply::kTooLarge) {
      Break(ERROR_FTP_REPLY_TOO_LONG);
      return kOver;
    }
    if (step == FtpReply::kMalformed) {
      RecordResponse(reply.Text());
      Break(ERROR_FTP_DROPPED);
      return kOver;
    }
    if (step == FtpReply::kDone) break;
  }
  RecordResponse(reply.Text());
  // 421: the server is closing the connection.
  if (reply.Code() == 421) {
    Break(ERROR_FTP_DROPPED);
    return kOver;
  }
  *code = reply.Code();
  return kOver;
}

bool FtpConnection::Refused() {
  if (reply.Class() == 4 || reply.Class() == 5) return Fail(ERROR_INTERNET_EXTENDED_ERROR);
  // Any other answer is out of place here: the conversation is out of step.
  return Break(ERROR_FTP_DROPPED) != 0;
}

int FtpConnection::Break(DWORD code) {
  broken = true;
  state = State::kBroken;
  transport.CloseAll();
  transferOpen = false;
  SetLastError(code);
  return 0;
}

bool FtpConnection::Format(const char* verb, const char* argument) {
  return FormatInto(command, verb, argument);
}

bool FtpConnection::FormatInto(char* out, const char* verb, const char* argument) {
  constexpr std::size_t kSize = kMaxReplyLineBytes + 1;
  const int n = argument == nullptr ? std::snprintf(out, kSize, "%s", verb)
                                    : std::snprintf(out, kSize, "%s %s", verb, argument);
  if (n < 0 || static_cast<std::size_t>(n) > kMaxReplyLineBytes ||
      (argument != nullptr && std::strpbrk(argument, "\r\n") != nullptr)) {
    std::memset(out, 0, kSize);
    return Fail(ERROR_INVALID_DATA);
  }
  return true;
}

void FtpConnection::ForgetLogin() {
  std::memset(user, 0, sizeof user);
  std::memset(password, 0, sizeof password);
}

}  // namespace plat
