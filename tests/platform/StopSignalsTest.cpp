// The stop signals (SIGINT, SIGTERM, SIGHUP) go to the one thread that handles them: a thread
// started after they were blocked keeps them blocked, even when it sends one itself, and the
// handler leaves errno as the interrupted code had it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/StopSignals.h"

namespace {

volatile std::sig_atomic_t handled = 0;
volatile std::sig_atomic_t lastSignal = 0;
volatile long handledOn = 0;

// What a handler may do that changes errno: a call that fails.
void OnStop(int signal) {
  handled = handled + 1;
  lastSignal = signal;
  handledOn = static_cast<long>(::syscall(SYS_gettid));
  (void)::close(-1);  // EBADF
}

bool Blocked(int signal) {
  sigset_t set;
  sigemptyset(&set);
  (void)pthread_sigmask(SIG_BLOCK, nullptr, &set);
  return sigismember(&set, signal) == 1;
}

// The dispositions and mask of the test's process, put back at the end.
struct KeepSignals {
  KeepSignals() {
    (void)pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int k = 0; k < 3; ++k) (void)sigaction(kSignals[k], nullptr, &actions[k]);
  }
  ~KeepSignals() {
    for (int k = 0; k < 3; ++k) (void)sigaction(kSignals[k], &actions[k], nullptr);
    (void)pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  sigset_t mask;
  struct sigaction actions[3];
};

TEST(StopSignals, OnlyTheHandlingThreadTakesThemAndErrnoIsKept) {
  KeepSignals kept;
  plat::BlockStopSignals();
  for (const int signal : KeepSignals::kSignals) EXPECT_TRUE(Blocked(signal));

  // A thread started now keeps them blocked after the main thread takes them on.
  bool blockedThere[3] = {};
  bool started = false;
  bool go = false;
  std::mutex lock;
  std::condition_variable changed;
  std::thread other([&] {
    std::unique_lock<std::mutex> hold(lock);
    started = true;
    changed.notify_all();
    changed.wait(hold, [&] { return go; });
    for (int k = 0; k < 3; ++k) blockedThere[k] = Blocked(KeepSignals::kSignals[k]);
    // Sent by a thread that has it blocked, to the process: the handling thread takes it.
    (void)::kill(::getpid(), SIGTERM);
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return started; });
  }
  plat::HandleStopSignals(OnStop);
  for (const int signal : KeepSignals::kSignals) EXPECT_FALSE(Blocked(signal));
  {
    std::lock_guard<std::mutex> hold(lock);
    go = true;
  }
  changed.notify_all();
  other.join();
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(blockedThere[k]) << KeepSignals::kSignals[k];
  // Sent while this thread waited for the other's end, it was taken before the wait ended.
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(lastSignal, SIGTERM);
  EXPECT_EQ(handledOn, static_cast<long>(::syscall(SYS_gettid)));

  // Each of them, raised in the middle of code that has an errno of its own.
  for (const int signal : KeepSignals::kSignals) {
    errno = ERANGE;
    (void)::raise(signal);
    EXPECT_EQ(errno, ERANGE) << "signal " << signal;
    EXPECT_EQ(lastSignal, signal);
  }
  EXPECT_EQ(handled, 4);
}

}  // namespace
