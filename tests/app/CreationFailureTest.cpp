// An exception while the CApp is made refuses the window with a box titled
// "Initialization": the exception's text, or "Unknown Error" for anything but WinException.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "AppWindow.h"
#include "FailingNew.h"
#include "display/CScope.h"
#include "foundation/OutOfMemory.h"

namespace {

struct CreationCase {
  bool outOfMemoryHandler;  // the failed allocation throws WinException, else bad_alloc
  const char* expected;
};

class CreationFailure : public AppWindowTest, public testing::WithParamInterface<CreationCase> {
 protected:
  void TearDown() override {
    std::set_new_handler(nullptr);
    AppWindowTest::TearDown();
  }
};

TEST_P(CreationFailure, RefusesTheWindowWithItsBox) {
  if (GetParam().outOfMemoryHandler) {
    InstallOutOfMemoryHandler();
  } else {
    std::set_new_handler(nullptr);
  }
  // The scope copies the command line's text into its address. CommandLineAddress itself
  // takes a block of that size first, unless an earlier text left it one large enough.
  const std::string line(65432, 'q');
  const int blockSize = static_cast<int>(line.size()) + 1;
  FailAllocationOf(static_cast<std::size_t>(blockSize),
                   CommandLineAddress.capacity < blockSize ? 2 : 1);
  EXPECT_EQ(Open(line.c_str()), nullptr);
  EXPECT_EQ(MainApp, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxTexts()[0], std::string("Initialization|") + GetParam().expected);
  EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
}

INSTANTIATE_TEST_SUITE_P(WinExceptionOrOther, CreationFailure,
                         testing::Values(CreationCase{true, "Out of memory"},
                                         CreationCase{false, "Unknown Error"}));

}  // namespace
