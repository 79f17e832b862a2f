// The FTP client's transport over the network: the control connection, the data listener
// and the data connection as non-blocking sockets whose waits end at the client's deadlines.
#include "platform/LastError.h"
#include "platform/ftp/FtpTransport.h"

namespace plat {

namespace {

// Addresses of one name tried in turn; a few, so that the time spent stays bounded.
constexpr int kMaxAddressesTried = 4;

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

class MonotonicClock : public FtpClock {
 public:
  std::int64_t NowMs() const override { return MonotonicMs(); }
};

}  // namespace

const FtpClock& SystemClock() {
  static const MonotonicClock clock;
  return clock;
}

int SocketTransport::Left(std::int64_t deadlineMs) const {
  const std::int64_t left = deadlineMs - clock.NowMs();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

bool SocketTransport::ConnectControl(const char* host, int port, int attemptMs,
                                     std::int64_t deadlineMs) {
  CloseAll();
  const auto within = [&] {
    const int left = Left(deadlineMs);
    return attemptMs < left ? attemptMs : left;
  };
  NetAddress candidates[kMaxAddressesTried];
  const int count = ResolveHost(host, port, candidates, kMaxAddressesTried, within());
  for (int k = 0; k < count; ++k) {
    if (k > 0 && Left(deadlineMs) == 0) return Fail(ERROR_INTERNET_TIMEOUT);
    if (!control.Connect(candidates[k], within())) continue;
    if (control.PeerAddress(&peer) && control.LocalAddress(&local)) return true;
    control.Close();
  }
  return false;
}

bool SocketTransport::ListenForData(NetAddress* at) {
  NetAddress here = local;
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
  listener.Close();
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
