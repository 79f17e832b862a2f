// The FTP client's transport over the network: the control connection, the data listener
// and the data connection as non-blocking sockets whose waits end at the client's deadlines.
#include "platform/LastError.h"
#include "platform/ftp/FtpTransport.h"

namespace plat {

// Milliseconds from now to a deadline on the client's clock, cut to what an int holds. A deadline
// already past gives 0, so no wait is ever negative: 5000 seen at 4200 gives 800, seen at 6000
// gives 0.
int SocketTransport::Left(std::int64_t deadlineMs) const {
  const std::int64_t left = deadlineMs - clock.NowMs();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// The blocking connect is the stepped one driven to its end.
bool SocketTransport::ConnectControl(const char* host, int port, int attemptMs,
                                     std::int64_t deadlineMs) {
  // A state of 0 means still under way, 1 connected and -1 failed.
  int state = BeginConnect(host, port, attemptMs, deadlineMs);
  while (state == 0) state = ContinueConnect(deadlineMs);
  return state > 0;
}

int SocketTransport::BeginConnect(const char* host, int port, int eachAttemptMs,
                                  std::int64_t deadlineMs) {
  CloseAll();
  attemptMs = eachAttemptMs;
  connectDeadline = deadlineMs;
  const int left = Left(deadlineMs);
  // The look-up gets the time of one attempt, or what is left if that is shorter: 10000 ms with
  // 4000 left ends after 4000.
  attemptEnd = clock.NowMs() + (attemptMs < left ? attemptMs : left);
  candidateCount = 0;
  tried = 0;
  lookup.Start(host, port, candidates, kMaxAddressesTried);
  resolving = true;
  // The current time as the limit leaves nothing to wait for, so this first step only looks and
  // returns.
  return ContinueConnect(clock.NowMs());
}

// The name's look-up, as long as it runs, then the attempts on its addresses in turn.
int SocketTransport::Resolved(std::int64_t untilMs) {
  // The limit is on the client's clock but Wait takes one on MonotonicMs(), so the time left is
  // carried over as a duration.
  const int count = lookup.Wait(MonotonicMs() + Left(untilMs < attemptEnd ? untilMs : attemptEnd));
  // A negative count means the look-up still runs. Reaching untilMs only ends this step; reaching
  // attemptEnd gives the look-up up.
  if (count < 0) {
    if (clock.NowMs() < attemptEnd) return 0;
    lookup.Abandon();
    resolving = false;
    return -1;
  }
  resolving = false;
  candidateCount = count;
  if (count == 0) return -1;
  return StartAttempt();
}

std::int64_t SocketTransport::ConnectWaitEnd() const {
  if (!resolving) return attemptEnd;
  // A look-up under way has no descriptor to wait on: it is looked at again shortly.
  const std::int64_t soon = clock.NowMs() + kLookUpLookMs;
  return soon < attemptEnd ? soon : attemptEnd;
}

// Each address gets a fresh attemptEnd within connectDeadline. StartAttempt, NextAttempt and
// Connected call one another, and the depth is bounded because tried grows towards candidateCount
// on every failure.
int SocketTransport::StartAttempt() {
  const int left = Left(connectDeadline);
  attemptEnd = clock.NowMs() + (attemptMs < left ? attemptMs : left);
  const int begun = control.BeginConnect(candidates[tried]);
  if (begun > 0) return Connected();
  if (begun == 0) return 0;
  return NextAttempt();
}

int SocketTransport::NextAttempt() {
  if (++tried >= candidateCount) return -1;
  if (Left(connectDeadline) == 0) {
    SetLastError(ERROR_INTERNET_TIMEOUT);
    return -1;
  }
  return StartAttempt();
}

int SocketTransport::Connected() {
  // A connection counts only once both ends are known, since ListenForData builds its address from
  // local.
  if (control.PeerAddress(&peer) && control.LocalAddress(&local)) return 1;
  control.Close();
  return NextAttempt();
}

int SocketTransport::ContinueConnect(std::int64_t untilMs) {
  if (resolving) return Resolved(untilMs);
  if (tried >= candidateCount) return -1;
  const int wait = Left(untilMs < attemptEnd ? untilMs : attemptEnd);
  const int ended = control.EndConnect(wait);
  if (ended > 0) return Connected();
  // The same address is kept while its attempt has time; a failure or a spent attempt moves on to
  // the next.
  if (ended == 0 && clock.NowMs() < attemptEnd) return 0;
  control.Close();
  return NextAttempt();
}

bool SocketTransport::ListenForData(NetAddress* at) {
  NetAddress here = local;
  // Port 0 lets the system choose a free port, which LocalAddress then reports to the caller.
  here.SetPort(0);
  if (!listener.Listen(here, 1) || !listener.LocalAddress(at)) {
    listener.Close();
    return false;
  }
  return true;
}

bool SocketTransport::AcceptData(std::int64_t deadlineMs, bool controlPending, bool* controlSpoke) {
  const bool accepted = listener.Accept(&data, &peer, MonotonicMs() + Left(deadlineMs), &control,
                                        controlSpoke, controlPending);
  // One listener serves one data connection. After a failed accept it stays open, so the call can
  // be repeated.
  if (accepted) listener.Close();
  return accepted;
}

long SocketTransport::Receive(Stream stream, void* buffer, std::size_t size,
                              std::int64_t deadlineMs) {
  return Of(stream).Receive(buffer, size, Left(deadlineMs));
}

bool SocketTransport::Send(Stream stream, const void* bytes, std::size_t length,
                           std::int64_t deadlineMs, std::size_t* sent) {
  return Of(stream).SendUntil(bytes, length, MonotonicMs() + Left(deadlineMs), sent);
}

void SocketTransport::Close(Stream stream) {
  // The data sockets don't outlive the control connection, while closing the data stream also ends
  // a listener still waiting.
  if (stream == kControl) {
    CloseAll();
  } else {
    listener.Close();
    data.Close();
  }
}

void SocketTransport::CloseAll() {
  control.Close();
  listener.Close();
  data.Close();
}

bool SocketTransport::IsOpen(Stream stream) const {
  return stream == kControl ? control.IsOpen() : data.IsOpen();
}

}  // namespace plat
