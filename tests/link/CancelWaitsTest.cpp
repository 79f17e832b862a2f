// What a stop signal relies on: CancelWaits ends every wait of the process, one under way and
// every later one, with ERROR_INTERNET_OPERATION_CANCELLED. Each wait here is of ten minutes,
// so only the cancel can end it before the test's own time-out. In a child process, since
// the cancel is for good.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/LastError.h"
#include "platform/ftp/NetSocket.h"

namespace {

constexpr int kTenMinutesMs = 600000;

// The last-error value of a receive on a connected socket that nothing is sent to.
DWORD ReceiveFailure(plat::NetSocket& socket) {
  char byte = 0;
  return socket.Receive(&byte, 1, kTenMinutesMs) < 0 ? plat::GetLastError() : 0;
}

// 0 when a wait under way and a later one both end cancelled.
int CancelBothWaits() {
  plat::PrepareCancelWaits();
  plat::NetSocket a;
  plat::NetSocket b;
  if (!plat::NetSocket::Pair(&a, &b)) return 2;
  std::atomic<bool> started{false};
  DWORD underWay = 0;
  std::thread waiter([&] {
    started = true;
    underWay = ReceiveFailure(a);
  });
  while (!started) std::this_thread::yield();
  plat::CancelWaits();
  waiter.join();
  const DWORD later = ReceiveFailure(b);
  const bool ok = underWay == plat::ERROR_INTERNET_OPERATION_CANCELLED &&
                  later == plat::ERROR_INTERNET_OPERATION_CANCELLED && plat::WaitsCancelled();
  return ok ? 0 : 1;
}

TEST(CancelWaits, EndsAWaitUnderWayAndEveryLaterOne) {
  EXPECT_EXIT(std::_Exit(CancelBothWaits()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
