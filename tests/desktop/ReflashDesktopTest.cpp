// The reFLASH dialog under a window manager: the target list dropped down when the dialog
// opens is placed below its box and takes Return and Escape as its own keys, as a list
// opened by clicking does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/ReflashDlgCtl.h"
#include "platform/Dialog.h"
#include "tests/desktop/XDesktop.h"
#include "tests/dialogs/ReflashFixture.h"

namespace {

using namespace plat::test;

class ReflashDesktopTest : public ReflashFixture {
 protected:
  void SetUp() override {
    REQUIRE_DESKTOP();
    realTime = true;  // the window manager's moves take real time
    ReflashFixture::SetUp();
    closeListFirst = false;
  }
};

HWND Combo(HWND dialog) { return GetDlgItem(dialog, ReflashDlgCtl::kTargetComboId); }

bool ListShown(HWND dialog) {
  const RECT list = DropDownRect(Combo(dialog));
  return list.right > list.left;
}

TEST_F(ReflashDesktopTest, TheListShownAtOpeningLiesBelowItsBox) {
  RECT box{}, list{};
  const ReflashRun run = Run(
      [&](HWND dialog) {
        ASSERT_TRUE(PumpMessages(5000, [&] { return ListShown(dialog); }));
        PumpMessages(100);  // the window manager may still move the dialog
        box = ControlRect(Combo(dialog));
        list = DropDownRect(Combo(dialog));
      },
      false);
  EXPECT_TRUE(run.droppedDown);
  EXPECT_GE(list.top, box.bottom - box.top - 1) << "the list covers its own box";
  EXPECT_LE(list.top, box.bottom - box.top + 4);
  EXPECT_NEAR(list.left, 0, 2);
}

TEST_F(ReflashDesktopTest, ReturnAndEscapeGoToTheListShownAtOpening) {
  const struct {
    std::vector<UINT> keys;
    bool stayedOpen;
    const char* target;
  } cases[] = {
      {{VK_DOWN, VK_DOWN, VK_RETURN}, true, "dmdfilt:"},  // picked, and OK not pressed
      {{VK_ESCAPE}, true, "bulk:"},                       // only the list closed
      {{VK_DOWN, VK_ESCAPE, VK_ESCAPE}, false, nullptr},  // the second Escape is Cancel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.back() == VK_RETURN ? "return" : "escape");
    bool listClosed = false;
    std::string target;
    const ReflashRun run = Run(
        [&](HWND dialog) {
          ASSERT_TRUE(PumpMessages(5000, [&] { return ListShown(dialog); }));
          for (UINT key : c.keys) {
            PressKey(dialog, key);
            PumpMessages(30);
          }
          listClosed = !ListShown(dialog);
          target = ControlText(Combo(dialog));
        },
        false);
    EXPECT_TRUE(listClosed);
    EXPECT_EQ(run.stayedOpen, c.stayedOpen);
    EXPECT_EQ(run.finalStatus, "") << "OK was pressed";
    if (c.target) {
      EXPECT_EQ(target, c.target);
    }
  }
}

}  // namespace
