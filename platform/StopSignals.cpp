/*
 * Holds the stop signals back by the thread's signal mask until a handler, reached through one
 * process-wide pointer, is installed.
 */
#include "platform/StopSignals.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace plat {

namespace {

void (*stopHandler)(int) = nullptr;

void OnStopSignal(int signal) {
  // The interrupted code may be about to read errno from its own failed call.
  const int saved = errno;
  if (stopHandler != nullptr) stopHandler(signal);
  errno = saved;
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSet();
  (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void HandleStopSignals(void (*onStop)(int signal)) {
  // Set before the unblocking below, which can deliver a waiting signal at once.
  stopHandler = onStop;
  // Flags stay zero, without SA_RESTART, so an interrupted wait can fail with EINTR.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  const sigset_t set = StopSet();
  action.sa_mask = set;  // one stop at a time
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) (void)sigaction(signal, &action, nullptr);
  (void)pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace plat
