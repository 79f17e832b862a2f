// The main window's resources as the layer finds them: the menu "SAVRO" with its texts,
// identifiers and initial states, the About box template, and the icon.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/CApp.h"
#include "platform/Resources.h"
#include "resources/Resources.h"

namespace {

// One line per item, in menu order: popups as "[text]", separators as "-", commands as
// "id text" with " grayed" or " checked" when they start so.
std::vector<std::string> Describe(const MenuItemTemplate* items, int count) {
  std::vector<std::string> lines;
  for (int k = 0; k < count; ++k) {
    const MenuItemTemplate& item = items[k];
    if (item.flags & MF_POPUP) {
      lines.push_back(std::string("[") + item.text + "]" +
                      ((item.flags & MF_RIGHTJUSTIFY) ? " right" : ""));
      // A popup's own items come from the same function, indented two spaces for each level, so
      // the nesting shows in the flat list.
      for (const std::string& line : Describe(item.children, item.childCount)) {
        lines.push_back("  " + line);
      }
    } else if (item.flags & MF_SEPARATOR) {
      lines.push_back("-");
    } else {
      lines.push_back(std::to_string(item.id) + " " + item.text +
                      ((item.flags & MF_GRAYED) ? " grayed" : "") +
                      ((item.flags & MF_CHECKED) ? " checked" : ""));
    }
  }
  return lines;
}

TEST(MainResources, TheMenuHasItsItemsInOrder) {
  // Each test registers the resources itself, so it does not depend on another test having run
  // first.
  RegisterResources();
  const MenuTemplate* menu = FindMenuResource("Savro");  // names match without case
  ASSERT_NE(menu, nullptr);
  // The identifiers are written as numbers, not as the IDM_ constants, so renumbering a constant
  // fails here. "&" marks the access key, and the text after a tab is the shortcut shown at the
  // right.
  const std::vector<std::string> expected = {
      "[&File]",
      "  40004 Set Modem &Address ...",
      "  40025 Set &Caption ...",
      "  40016 &Start Real Time Update",
      "  40017 Stop Real &Time Update",
      "  -",
      "  40024 &ReFLASH",
      "  -",
      "  40002 Pr&inter Setup ... grayed",
      "  40003 &Print grayed",
      "  -",
      "  40011 E&xit",
      "[&EVM]",
      "  40018 Enable Statistics checked",
      "[&View]",
      "  40030 &Ideal Points",
      "  40031 EVM &Ring",
      "  40032 &Persistence",
      "  40033 &Hold",
      "  40034 &Measurements",
      "  40035 &Trend",
      "  40036 S&quare Aspect",
      "  40043 &Axis Labels",
      "  40044 Pea&k Marker",
      "  -",
      "  40037 Set EVM &Limit ...",
      "  40038 &Clear Persistence",
      "  40045 Reset &Zoom\tHome",
      "  -",
      "  40039 Save Pict&ure ...",
      "  40040 Save &Frame ...",
      "  40041 &Export Samples ...",
      "  -",
      "  40042 Open Rec&ording ...",
      "[&Help] right",
      "  40012 &Help",
      "  40013 &About...",
  };
  // Comparing the whole list catches an item that is added, missing or moved, as well as a changed
  // text or initial state.
  EXPECT_EQ(Describe(menu->items, menu->count), expected);
}

TEST(MainResources, TheAboutBoxTemplate) {
  RegisterResources();
  const DialogTemplate* about = FindDialogResource("About");
  ASSERT_NE(about, nullptr);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so a result of 0 means that neither is set.
  EXPECT_EQ(about->style & WS_CAPTION, 0u);  // no caption bar
  EXPECT_EQ(about->x, 20);
  EXPECT_EQ(about->cx, 145);
  EXPECT_EQ(about->cy, 82);
  std::vector<std::string> texts;
  for (int k = 0; k < about->count; ++k) texts.push_back(about->items[k].text);
  // The texts stand in template order, which the checks by index below rely on: the OK button is
  // item 0 and the icon is item 1.
  EXPECT_EQ(texts, (std::vector<std::string>{"OK", "SAVRO", "Savro  V0.11",
                                             "The Generic IQ Monitor Program", "11/20/2009"}));
  EXPECT_EQ(about->items[0].id, IDOK);
  EXPECT_NE(about->items[0].style & BS_DEFPUSHBUTTON, 0u);
  // SS_ICON is the value 3, not a single bit. A test for non-zero would also accept SS_CENTER (1)
  // or SS_RIGHT (2), so the masked value must equal it.
  EXPECT_EQ(about->items[1].style & SS_ICON, SS_ICON);
}

// 32 x 32 in at most 16 colours, with transparent corners.
TEST(MainResources, TheIconIsA32By32PictureOfFewColours) {
  RegisterResources();
  const IconTemplate* icon = FindIconResource("SAVRO");
  ASSERT_NE(icon, nullptr);
  // The size checks are fatal because the code below reads 32 * 32 pixels from argb.
  ASSERT_EQ(icon->width, 32);
  ASSERT_EQ(icon->height, 32);
  // The set keeps one entry for each distinct pixel value, alpha included, so transparent pixels
  // count towards the 16 too. The lower bound of 4 refuses a blank picture.
  const std::set<std::uint32_t> colours(icon->argb, icon->argb + 32 * 32);
  EXPECT_LE(colours.size(), 16u);
  EXPECT_GE(colours.size(), 4u);
  // Alpha is the top byte of a pixel. Indexes 0 and 1023 are two opposite corners, and 16 * 32 +
  // 16 = 528 is row 16, column 16, near the middle, which must be opaque.
  EXPECT_EQ(icon->argb[0] >> 24, 0u);
  EXPECT_EQ(icon->argb[32 * 32 - 1] >> 24, 0u);
  EXPECT_EQ(icon->argb[16 * 32 + 16] >> 24, 0xFFu);
}

}  // namespace
