// The three dialog templates laid out in pixels: every control where its template puts it,
// inside the dialog, and none over another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/ControllerDlgProc.h"
#include "dialogs/ControllerFactory.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/Resources.h"
#include "platform/TestHooks.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using namespace plat::test;

// A controller that only closes.
class ClosingCtl : public DlgController {
 public:
  ClosingCtl(HWND, int* unused) : DlgController(unused) {}
  BOOL OnInit(HWND) override { return TRUE; }
  bool OnCommand(HWND dialog, int id, int) override {
    if (id == IDCANCEL) EndDialog(dialog, 0);
    return id == IDCANCEL;
  }
  bool OnNotify(HWND, WPARAM, LPARAM) override { return false; }
};

// The comparisons are strict, so rectangles that only share an edge do not overlap: one ending at
// x = 50 and another starting at 50 pass.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct TemplateCase {
  int id;
  const char* caption;
  std::vector<int> controlIds;  // in template order
};

class DialogTemplatesTest : public HookedTest, public testing::WithParamInterface<TemplateCase> {
 protected:
  // The control's rectangle in pixels as the template gives it. A combo box's template height
  // includes its list; closed it is only as high as its edit field.
  static RECT Placed(HWND dialog, const DialogItemTemplate& item) {
    // Templates give a corner and a size in dialog units. The sums turn these into edges, and
    // MapDialogRect then converts the rectangle to pixels in place.
    RECT rect{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(dialog, &rect);
    // The closed height is taken from the real control, which GetDlgItem can find only by a proper
    // id; items with -1 keep their template height.
    if (std::string(item.className) == "combobox" && item.id != -1) {
      rect.bottom = rect.top + (ControlRect(GetDlgItem(dialog, item.id)).bottom -
                                ControlRect(GetDlgItem(dialog, item.id)).top);
    }
    return rect;
  }

  // Each rectangle is compared with those placed before it and then joins them, so every pair is
  // checked once.
  static void CheckLayout(HWND dialog, const DialogTemplate& tmpl) {
    RECT client{};
    GetClientRect(dialog, &client);
    std::vector<RECT> placed;
    for (int k = 0; k < tmpl.count; ++k) {
      const DialogItemTemplate& item = tmpl.items[k];
      const RECT rect = Placed(dialog, item);
      SCOPED_TRACE(item.text);
      EXPECT_GE(rect.left, client.left);
      EXPECT_GE(rect.top, client.top);
      EXPECT_LE(rect.right, client.right);
      EXPECT_LE(rect.bottom, client.bottom);
      // Several items may share the id -1, so such an item cannot be looked up and only its
      // template rectangle is checked.
      if (item.id != -1) {
        const RECT actual = ControlRect(GetDlgItem(dialog, item.id));
        EXPECT_EQ(actual.left, rect.left);
        EXPECT_EQ(actual.top, rect.top);
        EXPECT_EQ(actual.right, rect.right);
      }
      for (const RECT& other : placed) EXPECT_FALSE(Overlap(rect, other));
      placed.push_back(rect);
    }
  }

  int unused = 0;
  ControllerFactory<ClosingCtl, int> factory{&unused};
};

TEST_P(DialogTemplatesTest, ControlsSitWhereTheTemplateSaysWithoutOverlap) {
  const TemplateCase& c = GetParam();
  const DialogTemplate* tmpl = FindDialogResource(MAKEINTRESOURCEA(c.id));
  ASSERT_NE(tmpl, nullptr);
  // This has to be an ASSERT: the loop below indexes controlIds by the template's count, which a
  // longer template would take past the end.
  ASSERT_EQ(tmpl->count, static_cast<int>(c.controlIds.size()));
  for (int k = 0; k < tmpl->count; ++k) EXPECT_EQ(tmpl->items[k].id, c.controlIds[k]);
  EXPECT_EQ(tmpl->style, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
  // The layout checks run inside the hook, so without this flag a hook that was not called would
  // skip them silently.
  bool opened = false;
  SetDialogHook([&](HWND dialog) {
    opened = true;
    char title[64] = {};
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, c.caption);
    CheckLayout(dialog, *tmpl);
    // ClosingCtl ends the dialog with 0 on IDCANCEL, which is the result expected from
    // RunControllerDialog below.
    PressEscape(dialog);
  });
  EXPECT_EQ(RunControllerDialog(GetModuleInstance(), c.id, owner.window, &factory), 0);
  EXPECT_TRUE(opened);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogTemplatesTest,
    testing::Values(TemplateCase{101, "Select Modem", {1, 2, -1, 1000}},
                    TemplateCase{108, "Modem reFLASH", {1, 2, 1026, -1, 1027, -1, 1029, 1030}},
                    TemplateCase{109, "Set Caption Text", {1, 2, -1, 1032}}));

}  // namespace
