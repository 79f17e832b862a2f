/*
 * Checks that a failed allocation surfaces as a WinException carrying the last-error value, and
 * that such an exception keeps its own text when the source buffer changes or the exception is
 * copied.
 */
#include "foundation/OutOfMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "foundation/WinException.h"
#include "platform/LastError.h"

namespace {

TEST(OutOfMemory, AFailedAllocationThrowsTheSystemsException) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator reports instead of failing";
#else
  InstallOutOfMemoryHandler();
  plat::SetLastError(8);
  // 2^62 bytes is more than the address space can supply, so the request fails; volatile hides the
  // constant from the compiler.
  volatile std::size_t huge = static_cast<std::size_t>(1) << 62;
  try {
    void* p = ::operator new(huge);  // a direct call, which the compiler may not elide
    ::operator delete(p);
    FAIL() << "allocation succeeded";
  } catch (const WinException& e) {
    EXPECT_STREQ(e.message, "Out of memory");
    EXPECT_EQ(e.errorCode, 8u);
  }
  // The new-handler is process-wide, so it is removed before later tests run.
  std::set_new_handler(nullptr);
#endif
}

TEST(WinException, OwnsItsTextAndFormatsLikeTheThrowers) {
  char text[] = "temporary";
  WinException e(5, text);
  text[0] = 'X';
  EXPECT_STREQ(e.message, "temporary");
  plat::SetLastError(1410);
  WinException f =
      WinException::Formatted("Registry value %s is not type REG_DWORD.", "DefaultWindowHeight");
  EXPECT_STREQ(f.message, "Registry value DefaultWindowHeight is not type REG_DWORD.");
  EXPECT_EQ(f.errorCode, 1410u);
  WinException copy = f;  // caught by value: the copy has its own text
  EXPECT_STREQ(copy.message, f.message);
}

}  // namespace
