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

// The window manager may still move the dialog once the list is up: the list is looked at until
// it lies below its box, for a bounded time.
TEST_F(ReflashDesktopTest, TheListShownAtOpeningLiesBelowItsBox) {
  RECT box{}, list{};
  const auto below = [&](HWND dialog) {
    box = ControlRect(Combo(dialog));
    list = DropDownRect(Combo(dialog));
    return list.right > list.left && list.top >= box.bottom - box.top - 1 &&
           list.top <= box.bottom - box.top + 4 && list.left >= -2 && list.left <= 2;
  };
  const ReflashRun run = Run(
      [&](HWND dialog) {
        ASSERT_TRUE(PumpMessages(5000, [&] { return ListShown(dialog); }));
        PumpMessages(5000, [&] { return below(dialog); });
      },
      false);
  EXPECT_TRUE(run.droppedDown);
  EXPECT_GE(list.top, box.bottom - box.top - 1) << "the list covers its own box";
  EXPECT_LE(list.top, box.bottom - box.top + 4);
  EXPECT_NEAR(list.left, 0, 2);
}

TEST_F(ReflashDesktopTest, ReturnAndEscapeGoToTheListShownAtOpening) {
  // Each key with what it leads to: the list still shown, the list closed, or the dialog
  // ended (Cancel).
  enum After { kListShown, kListClosed, kDialogEnded };
  const struct {
    std::vector<std::pair<UINT, After>> keys;
    bool stayedOpen;
    const char* target;
  } cases[] = {
      // picked, and OK not pressed
      {{{VK_DOWN, kListShown}, {VK_DOWN, kListShown}, {VK_RETURN, kListClosed}}, true, "dmdfilt:"},
      // only the list closed
      {{{VK_ESCAPE, kListClosed}}, true, "bulk:"},
      // the second Escape is Cancel
      {{{VK_DOWN, kListShown}, {VK_ESCAPE, kListClosed}, {VK_ESCAPE, kDialogEnded}},
       false,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.back().first == VK_RETURN ? "return" : "escape");
    bool listClosed = false;
    std::string target;
    const ReflashRun run = Run(
        [&](HWND dialog) {
          ASSERT_TRUE(PumpMessages(5000, [&] { return ListShown(dialog); }));
          for (const auto& [key, after] : c.keys) {
            // A person types into the dialog once the window manager has made it the active
            // window (it may still be busy with the windows made before it).
            EXPECT_TRUE(PumpMessages(5000, [&] { return WindowActive(dialog); }))
                << "before key " << key;
            PressKey(dialog, key);
            // Handles what the key set going: until the list is as the key leaves it, or,
            // for Cancel, what is pending (the dialog's end shows once the hook is done).
            if (after == kDialogEnded) {
              PumpMessages(0);
            } else {
              const bool shown = after == kListShown;
              EXPECT_TRUE(PumpMessages(5000, [&] { return ListShown(dialog) == shown; }))
                  << "after key " << key;
            }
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
