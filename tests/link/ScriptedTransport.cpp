/*
 * Answers an FTP client from queues of timed chunks instead of sockets, so that waiting costs no
 * real time. A call that waits compares the moment of the next event with its deadline and moves
 * the shared clock to the earlier of the two. Chunks are taken in the order they were scripted,
 * not sorted by moment, so a script lists them in rising time. Commands sent on the control stream
 * are cut into lines and kept in heard.
 */
#include "ScriptedTransport.h"

#include <algorithm>
#include <cstring>

#include "platform/LastError.h"

namespace {

bool TimedOut() {
  plat::SetLastError(plat::ERROR_INTERNET_TIMEOUT);
  return false;
}

}  // namespace

// An event exactly at the deadline still counts: with a deadline of 500, one at 500 gives true,
// and one at 501 gives false with the clock at 500. INT64_MAX as the moment means that nothing
// will come.
bool ScriptedTransport::WaitFor(std::int64_t when, std::int64_t deadlineMs) {
  if (when > deadlineMs) {
    clock.AdvanceTo(deadlineMs);
    return TimedOut();
  }
  clock.AdvanceTo(when);
  return true;
}

bool ScriptedTransport::ConnectControl(const char*, int, int, std::int64_t) {
  address.Parse("127.0.0.1", 21);
  controlOpen = true;
  return true;
}

bool ScriptedTransport::ListenForData(plat::NetAddress* at) {
  listening = true;
  at->Parse("127.0.0.1", 40000);
  return true;
}

bool ScriptedTransport::AcceptData(std::int64_t deadlineMs, bool controlPending,
                                   bool* controlSpoke) {
  *controlSpoke = false;
  listening = false;
  const std::int64_t spoke = control.empty() ? INT64_MAX : control.front().atMs;
  const std::int64_t back = connectBackMs < 0 ? INT64_MAX : connectBackMs;
  // With a reply already pending there is no waiting: only a connection due by now can be
  // accepted.
  if (controlPending) deadlineMs = clock.NowMs();
  if (back <= deadlineMs && back <= spoke) {
    clock.AdvanceTo(back);
    connectBackMs = -1;
    dataOpen = true;
    return true;
  }
  if (spoke <= deadlineMs) {
    clock.AdvanceTo(spoke);
    *controlSpoke = true;
    plat::SetLastError(plat::ERROR_INTERNET_CONNECTION_ABORTED);
    return false;
  }
  return WaitFor(INT64_MAX, deadlineMs);
}

long ScriptedTransport::Receive(Stream stream, void* buffer, std::size_t size,
                                std::int64_t deadlineMs) {
  std::deque<Chunk>& queue = stream == kControl ? control : data;
  if (!IsOpen(stream)) {
    plat::SetLastError(plat::ERROR_INTERNET_CONNECTION_ABORTED);
    return -1;
  }
  if (queue.empty()) return WaitFor(INT64_MAX, deadlineMs) ? 0 : -1;
  Chunk& next = queue.front();
  if (!WaitFor(next.atMs, deadlineMs)) return -1;
  // The end marker stays in the queue, so a later read gives 0 again until the queue is cleared.
  if (next.end) return 0;
  const std::size_t n = std::min(size, next.bytes.size());
  std::memcpy(buffer, next.bytes.data(), n);
  next.bytes.erase(0, n);
  if (next.bytes.empty()) queue.pop_front();
  return static_cast<long>(n);
}

bool ScriptedTransport::Send(Stream stream, const void* bytes, std::size_t length,
                             std::int64_t deadlineMs, std::size_t* sent) {
  *sent = 0;
  if (!IsOpen(stream)) {
    plat::SetLastError(plat::ERROR_INTERNET_CONNECTION_ABORTED);
    return false;
  }
  if (stream == kControl) {
    line.append(static_cast<const char*>(bytes), length);
    for (std::size_t end; (end = line.find("\r\n")) != std::string::npos;) {
      heard.push_back(line.substr(0, end));
      line.erase(0, end + 2);
    }
    *sent = length;
    return true;
  }
  const std::int64_t needMs =
      uploadRate > 0 ? static_cast<std::int64_t>(length) * 1000 / uploadRate : 0;
  // At 1000 bytes a second, 800 bytes need 800 ms; with 500 ms left, 500 of them count as sent and
  // the call times out at the deadline.
  if (clock.NowMs() + needMs <= deadlineMs) {
    clock.Advance(needMs);
    *sent = length;
    uploaded += static_cast<long long>(length);
    return true;
  }
  *sent = static_cast<std::size_t>(uploadRate *
                                   std::max<std::int64_t>(0, deadlineMs - clock.NowMs()) / 1000);
  uploaded += static_cast<long long>(*sent);
  clock.AdvanceTo(deadlineMs);
  return TimedOut();
}

void ScriptedTransport::Close(Stream stream) {
  if (stream == kControl) {
    CloseAll();
    return;
  }
  listening = false;
  dataOpen = false;
  data.clear();
}

void ScriptedTransport::CloseAll() {
  controlOpen = listening = dataOpen = false;
  data.clear();
}

bool ScriptedTransport::IsOpen(Stream stream) const {
  return stream == kControl ? controlOpen : dataOpen;
}
