#pragma once
// The simulated modem's stand-in for a long link: every reply goes out `delayMs` after it would
// have been sent, in the order written, from a thread of its own, so that the session goes on
// reading commands meanwhile and commands sent together are answered together (a delay line,
// not a sleep before answering). Its destructor delivers what is still on the line.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ftp/NetSocket.h"

class DelayLine {
 public:
  DelayLine(plat::NetSocket& socket, int delayMs, const std::atomic<bool>& stopping);
  ~DelayLine();
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;

  // Puts bytes on the line; false once an earlier delivery has failed.
  bool Send(std::string bytes);
  // The time a thing done now arrives at the other end.
  std::int64_t DueMs() const { return plat::MonotonicMs() + delayMs; }
  // Waits until the clock reaches dueMs, cut short when the modem stops; false then.
  static bool WaitUntil(std::int64_t dueMs, const std::atomic<bool>& stopping);

 private:
  struct Item {
    std::int64_t dueMs;
    std::string bytes;
  };
  void Run();

  plat::NetSocket& socket;
  const int delayMs;
  const std::atomic<bool>& stopping;
  std::deque<Item> items;
  bool closing = false;
  bool failed = false;
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
};
