/*
 * Send stamps bytes with their due time and queues them; Run, on its own thread, waits out each
 * time and writes to the socket. The lock guards the queue and both flags but is released during
 * waits and sends, so that Send need not wait for the network. A stop or a failed send sets failed
 * for good, and Run then discards what is left.
 */
#include "sim/DelayLine.h"

#include <chrono>

namespace {

// How long one delivery may wait for room in the socket, as a reply without the line may.
constexpr int kSendTimeoutMs = 5000;
// Waits are cut into slices so that a stop is seen quickly.
constexpr std::int64_t kSliceMs = 50;

}  // namespace

// The thread is the last member, so everything Run uses exists before it starts.
DelayLine::DelayLine(plat::NetSocket& socket, int delayMs, const std::atomic<bool>& stopping)
    : socket(socket), delayMs(delayMs), stopping(stopping), thread([this] { Run(); }) {}

DelayLine::~DelayLine() {
  {
    std::lock_guard<std::mutex> hold(lock);
    closing = true;
  }
  wake.notify_all();
  thread.join();
}

bool DelayLine::Send(std::string bytes) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (failed) return false;
    items.push_back({DueMs(), std::move(bytes)});
  }
  wake.notify_all();
  return true;
}

bool DelayLine::WaitUntil(std::int64_t dueMs, const std::atomic<bool>& stopping) {
  for (std::int64_t now = plat::MonotonicMs(); now < dueMs; now = plat::MonotonicMs()) {
    if (stopping) return false;
    const std::int64_t wait = dueMs - now < kSliceMs ? dueMs - now : kSliceMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
  return !stopping;
}

void DelayLine::Run() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    wake.wait(hold, [&] { return closing || !items.empty(); });
    // Empty here means closing as well, so the destructor's join waits until the queue is drained.
    if (items.empty()) return;
    const std::int64_t due = items.front().dueMs;
    hold.unlock();
    const bool arrived = WaitUntil(due, stopping);
    hold.lock();
    Item item = std::move(items.front());
    items.pop_front();
    if (!arrived || failed) {
      failed = true;
      continue;
    }
    hold.unlock();
    const bool sent = socket.SendAll(item.bytes.data(), item.bytes.size(), kSendTimeoutMs, nullptr);
    hold.lock();
    if (!sent) failed = true;
  }
}
