// The whole FTP client against a peer in memory whose bytes are the input, on a clock of the
// peer's own: a login, a fetch of "savro:" as the window makes it, a read of "status:", a
// short upload and QUIT, in one conversation. No socket and no real time, so that thousands
// of conversations run a second.
//
// The input: one byte of flags (bit 0: the connect fails; bit 1: the peer is an IPv6 one;
// bit 2: the reads send PORT and RETR together, as the fleet may),
// then events, each a byte whose low three bits say what happens and whose upper five how
// long after the last event it happens (in steps of 200 ms, so that every deadline can be
// reached); events that carry bytes have a length byte and the bytes next.
//   0, 5, 6, 7  bytes on the control connection     1  bytes on the data connection
//   2           the server connects back for data   3  the server closes the data connection
//   4           the server closes the control connection
//
// Beyond the sanitizers' checks: no wait is asked for past the bound of its operation (the
// login's, the fetch's, or the longest single wait), every call that fails sets a last-error
// value, a read delivers no more than it asked for and only the bytes the server sent, and an
// upload that succeeds has handed over every byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Internet.h"
#include "platform/LastError.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpTransport.h"

using namespace plat;

namespace {

enum class Kind { kControlBytes, kDataBytes, kConnectBack, kDataEnd, kControlEnd };

struct Event {
  std::int64_t atMs;
  Kind kind;
  std::string bytes;
};

// The server: what the input scripts, handed to the client as its waits reach each moment.
// It checks that every wait the client asks for ends within the bound it is given.
class FuzzPeer : public FtpTransport {
 public:
  FuzzPeer(ScriptedClock& clock, bool refuseConnect, bool ipv6)
      : clock(clock), refuseConnect(refuseConnect) {
    address.Parse(ipv6 ? "::1" : "127.0.0.1", 21);
  }

  void Add(const Event& event) {
    const bool onControl = event.kind == Kind::kControlBytes || event.kind == Kind::kControlEnd;
    (onControl ? control : data).push_back(event);
  }

  // The latest instant a wait may be asked to end at while the operation runs.
  std::int64_t bound = 0;
  std::string dataSent;  // the bytes of the data connection open now, as handed out
  std::string uploaded;  // what the client sent on it

  bool ConnectControl(const char*, int, int, std::int64_t deadlineMs) override {
    Check(deadlineMs);
    if (refuseConnect) {
      SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
      return false;
    }
    controlOpen = true;
    controlEnded = false;
    return true;
  }
  const NetAddress& LocalAddress() const override { return address; }
  const NetAddress& PeerAddress() const override { return address; }
  bool ListenForData(NetAddress* at) override {
    listening = true;
    *at = address;
    return true;
  }
  bool AcceptData(std::int64_t deadlineMs, bool controlPending, bool* controlSpoke) override {
    Check(deadlineMs);
    *controlSpoke = false;
    if (!listening) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // Whatever came on the data side before the server connects is of no connection.
    while (!data.empty() && data.front().kind != Kind::kConnectBack) data.pop_front();
    const std::int64_t back = data.empty() ? INT64_MAX : data.front().atMs;
    const std::int64_t spoke = control.empty() ? INT64_MAX : control.front().atMs;
    if (controlPending) deadlineMs = std::min(deadlineMs, clock.NowMs());
    if (back <= deadlineMs && back <= spoke) {
      MoveTo(back);
      data.pop_front();
      listening = false;
      dataOpen = true;
      dataEnded = false;
      dataSent.clear();
      uploaded.clear();
      return true;
    }
    if (spoke <= deadlineMs) {
      MoveTo(spoke);
      *controlSpoke = true;
      SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
      return false;
    }
    return TimedOut(deadlineMs);
  }
  long Receive(Stream stream, void* buffer, std::size_t size, std::int64_t deadlineMs) override {
    Check(deadlineMs);
    if (!IsOpen(stream)) {
      SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
      return -1;
    }
    return stream == kControl ? FromControl(buffer, size, deadlineMs)
                              : FromData(buffer, size, deadlineMs);
  }
  bool Send(Stream stream, const void* bytes, std::size_t length, std::int64_t deadlineMs,
            std::size_t* sent) override {
    Check(deadlineMs);
    *sent = 0;
    if (!IsOpen(stream) || (stream == kControl && controlEnded)) {
      SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
      return false;
    }
    if (stream == kData) {
      // A server that has closed its side takes nothing more.
      const bool closing = !data.empty() && data.front().kind != Kind::kDataBytes &&
                           data.front().atMs <= clock.NowMs();
      if (dataEnded || closing) {
        SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
        return false;
      }
      uploaded.append(static_cast<const char*>(bytes), length);
    }
    *sent = length;
    return true;
  }
  void Close(Stream stream) override {
    if (stream == kControl) return CloseAll();
    listening = false;
    if (dataOpen) {
      // The rest of this data connection is lost with it.
      while (!data.empty() && data.front().kind != Kind::kConnectBack) data.pop_front();
    }
    dataOpen = false;
  }
  void CloseAll() override {
    Close(kData);
    controlOpen = false;
  }
  bool IsOpen(Stream stream) const override { return stream == kControl ? controlOpen : dataOpen; }

 private:
  void Check(std::int64_t deadlineMs) const { FUZZ_CHECK(deadlineMs <= bound); }
  void MoveTo(std::int64_t when) { clock.AdvanceTo(when); }
  bool TimedOut(std::int64_t deadlineMs) {
    MoveTo(deadlineMs);
    SetLastError(ERROR_INTERNET_TIMEOUT);
    return false;
  }
  long FromControl(void* buffer, std::size_t size, std::int64_t deadlineMs) {
    if (controlEnded) return 0;
    if (control.empty()) return TimedOut(deadlineMs) ? 0 : -1;
    Event& next = control.front();
    if (next.atMs > deadlineMs) return TimedOut(deadlineMs) ? 0 : -1;
    MoveTo(next.atMs);
    return Take(control, buffer, size, nullptr);
  }
  long FromData(void* buffer, std::size_t size, std::int64_t deadlineMs) {
    if (dataEnded) return 0;
    if (data.empty()) return TimedOut(deadlineMs) ? 0 : -1;
    Event& next = data.front();
    if (next.atMs > deadlineMs) return TimedOut(deadlineMs) ? 0 : -1;
    MoveTo(next.atMs);
    // The next connection's start ends this one as well as a close does.
    if (next.kind == Kind::kConnectBack) return 0;
    if (next.kind == Kind::kDataEnd) {
      data.pop_front();
      dataEnded = true;
      return 0;
    }
    return Take(data, buffer, size, &dataSent);
  }
  // Bytes of the queue's front event; a control close ends the control stream.
  long Take(std::deque<Event>& queue, void* buffer, std::size_t size, std::string* record) {
    Event& next = queue.front();
    if (next.kind == Kind::kControlEnd) {
      controlEnded = true;
      queue.pop_front();
      return 0;
    }
    const std::size_t n = std::min(size, next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), n);
    if (record != nullptr) record->append(next.bytes, 0, n);
    next.bytes.erase(0, n);
    if (next.bytes.empty()) queue.pop_front();
    return static_cast<long>(n);
  }

  ScriptedClock& clock;
  NetAddress address;
  bool refuseConnect;
  std::deque<Event> control;  // control bytes and the control stream's end
  std::deque<Event> data;     // connections back, their bytes and their ends
  bool controlOpen = false;
  bool controlEnded = false;
  bool listening = false;
  bool dataOpen = false;
  bool dataEnded = false;
};

void Script(FuzzPeer& peer, const std::uint8_t* in, std::size_t size) {
  std::int64_t at = 0;
  for (std::size_t k = 0; k < size;) {
    const std::uint8_t head = in[k++];
    at += static_cast<std::int64_t>(head >> 3) * 200;
    switch (head & 7) {
      case 2:
        peer.Add({at, Kind::kConnectBack, {}});
        continue;
      case 3:
        peer.Add({at, Kind::kDataEnd, {}});
        continue;
      case 4:
        peer.Add({at, Kind::kControlEnd, {}});
        continue;
      default:
        break;
    }
    std::size_t length = 0;
    if (k < size) {
      length = in[k];
      ++k;
      length = std::min(length, size - k);
    }
    Event event{at, (head & 7) == 1 ? Kind::kDataBytes : Kind::kControlBytes,
                std::string(reinterpret_cast<const char*>(in + k), length)};
    k += length;
    if (!event.bytes.empty()) peer.Add(event);
  }
}

// A call of the client: the last-error value is set whenever it fails.
template <typename Call>
bool Called(Call call) {
  SetLastError(ERROR_SUCCESS);
  const bool ok = call();
  if (!ok) FUZZ_CHECK(GetLastError() != ERROR_SUCCESS);
  return ok;
}

// The transfer command, alone after its PORT's reply or sent together with PORT.
bool BeginRead(FtpConnection& ftp, const char* name, bool pipelined) {
  if (!pipelined) return ftp.BeginTransfer(name, true);
  ftp.StartTransfer(name, true, true);
  FtpConnection::Progress progress = FtpConnection::kPending;
  while (progress == FtpConnection::kPending) progress = ftp.Advance(FtpConnection::kNoDeadline);
  return progress == FtpConnection::kDone;
}

// One read of a file, as the window and the upload dialog make it: open, one read of up to
// `wanted` bytes, close.
void ReadFile(FtpConnection& ftp, FuzzPeer& peer, const ScriptedClock& clock,
              const FtpTimeouts& timeouts, const char* name, std::size_t wanted, bool pipelined) {
  peer.bound = clock.NowMs() + timeouts.fetchMs;
  if (!Called([&] { return BeginRead(ftp, name, pipelined); })) return;
  std::string buffer(wanted + 16, '\0');
  std::size_t delivered = 0;
  const bool ok = Called([&] { return ftp.Read(buffer.data(), wanted, &delivered); });
  FUZZ_CHECK(delivered <= wanted);
  FUZZ_CHECK(peer.dataSent.compare(0, delivered, buffer, 0, delivered) == 0);
  (void)ok;
  (void)Called([&] { return ftp.EndTransfer(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  ScriptedClock clock;
  FuzzPeer peer(clock, (data[0] & 1) != 0, (data[0] & 2) != 0);
  Script(peer, data + 1, size - 1);
  const FtpTimeouts timeouts;
  const int longestWait =
      std::max({timeouts.connectMs, timeouts.replyMs, timeouts.acceptMs, timeouts.dataMs,
                timeouts.uploadStallMs, timeouts.finalReplyMs});
  FtpConnection ftp(timeouts, peer, clock);

  peer.bound = clock.NowMs() + timeouts.loginMs;
  if (Called([&] { return ftp.Open("modem", 21, "rdx7310", ""); })) {
    const bool pipelined = (data[0] & 4) != 0;
    ReadFile(ftp, peer, clock, timeouts, "savro:", 2050, pipelined);
    ReadFile(ftp, peer, clock, timeouts, "status:", 512, pipelined);

    static const char kImage[] = "reFLASH image";
    peer.bound = clock.NowMs() + longestWait;
    if (Called([&] { return ftp.BeginTransfer("flash:", false); })) {
      std::size_t taken = 0;
      peer.bound = clock.NowMs() + longestWait;
      const bool wrote = Called([&] { return ftp.Write(kImage, sizeof kImage - 1, &taken); });
      FUZZ_CHECK(taken <= sizeof kImage - 1);
      if (wrote) FUZZ_CHECK(taken == sizeof kImage - 1);
      FUZZ_CHECK(peer.uploaded == std::string(kImage, taken));
      peer.bound = clock.NowMs() + longestWait;
      (void)Called([&] { return ftp.EndTransfer(); });
    }
  }
  peer.bound = clock.NowMs() + longestWait;
  ftp.Quit();
  return 0;
}
