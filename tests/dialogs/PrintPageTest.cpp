// The printed page drawn into an image of 4800 x 6600 pixels with the font of a 600-dpi
// printer ("x" 50 wide, a line 100 high): the layout's example figures, pixel by pixel.
#include <gtest/gtest.h>

#include <string>

#include "display/CScope.h"
#include "platform/Gdi.h"

namespace {

constexpr int kWidth = 4800;
constexpr int kHeight = 6600;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

class PrintPageTest : public testing::Test {
 protected:
  void SetUp() override {
    dc = CreateImageDC(kWidth, kHeight);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(SetImageDCFontPixelHeight(dc, 100));
    PaintPageWhite();
    scope.printDlg = new PRINTDLGA{};
    scope.printDlg->hDC = dc;  // the scope deletes it with the record
    scope.printWidth = kWidth;
    scope.printHeight = kHeight;
  }

  void PaintPageWhite() {
    const HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
    const HBRUSH brush = CreateSolidBrush(kWhite);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    Rectangle(dc, 0, 0, kWidth + 1, kHeight + 1);
    ownPen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    ownBrush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(dc, ownPen);
    SelectObject(dc, ownBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }

  void TearDown() override {
    DeleteObject(ownPen);
    DeleteObject(ownBrush);
  }

  void AddSample(double i, double q) {
    scope.iSamples.Add(i);
    scope.qSamples.Add(q);
  }

  // The pixels of the title band that are not white lie inside `box`; true when there are any.
  bool TitleInkInside(const RECT& box) {
    bool ink = false;
    for (int y = 0; y < 150; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (GetPixel(dc, x, y) == kWhite) continue;
        const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        EXPECT_TRUE(inside) << "ink at " << x << ", " << y;
        if (!inside) return ink;
        ink = true;
      }
    }
    return ink;
  }

  CScope scope{nullptr};
  HDC dc = nullptr;
  HPEN ownPen = nullptr;
  HBRUSH ownBrush = nullptr;
};

TEST_F(PrintPageTest, FrameMarkersAndTitleOfTheExamplePage) {
  AddSample(0, 0);
  AddSample(255, 255);
  AddSample(128, 128);
  AddSample(200, 50);
  scope.address = "192.168.1.1";
  SIZE title{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "192.168.1.1", 11, &title));
  const int liveObjects = LiveGdiObjectCount();

  scope.DrawPrintPage();

  EXPECT_EQ(LiveGdiObjectCount(), liveObjects);  // the page's pens, brushes and region went
  // Frame (132, 150) to (4680, 6438): black outline without its right and bottom edges.
  EXPECT_EQ(GetPixel(dc, 132, 150), kBlack);
  EXPECT_EQ(GetPixel(dc, 2000, 150), kBlack);
  EXPECT_EQ(GetPixel(dc, 132, 3000), kBlack);
  EXPECT_EQ(GetPixel(dc, 4679, 3000), kBlack);
  EXPECT_EQ(GetPixel(dc, 2000, 6437), kBlack);
  EXPECT_EQ(GetPixel(dc, 131, 3000), kWhite);
  EXPECT_EQ(GetPixel(dc, 4680, 3000), kWhite);
  EXPECT_EQ(GetPixel(dc, 2000, 6438), kWhite);
  EXPECT_EQ(GetPixel(dc, 2000, 149), kWhite);
  EXPECT_EQ(GetPixel(dc, 1000, 1000), kWhite);  // inside
  // The marker of (200, 50): corners (3693, 5211) and (3705, 5199), red outline and fill.
  EXPECT_EQ(GetPixel(dc, 3693, 5199), kRed);
  EXPECT_EQ(GetPixel(dc, 3699, 5205), kRed);
  EXPECT_EQ(GetPixel(dc, 3704, 5210), kRed);
  EXPECT_EQ(GetPixel(dc, 3692, 5205), kWhite);
  EXPECT_EQ(GetPixel(dc, 3705, 5205), kWhite);
  EXPECT_EQ(GetPixel(dc, 3699, 5198), kWhite);
  EXPECT_EQ(GetPixel(dc, 3699, 5211), kWhite);
  // (128, 128) at (2414, 3281).
  EXPECT_EQ(GetPixel(dc, 2408, 3275), kRed);
  EXPECT_EQ(GetPixel(dc, 2419, 3286), kRed);
  EXPECT_EQ(GetPixel(dc, 2420, 3281), kWhite);
  // (0, 0) at (132, 6438) and (255, 255) at (4680, 150): clipped to the frame.
  EXPECT_EQ(GetPixel(dc, 132, 6437), kRed);
  EXPECT_EQ(GetPixel(dc, 137, 6432), kRed);
  EXPECT_EQ(GetPixel(dc, 131, 6437), kWhite);
  EXPECT_EQ(GetPixel(dc, 135, 6440), kWhite);
  EXPECT_EQ(GetPixel(dc, 4679, 150), kRed);
  EXPECT_EQ(GetPixel(dc, 4680, 152), kWhite);
  EXPECT_EQ(GetPixel(dc, 4677, 148), kWhite);
  // The title: centred, a quarter of its height down.
  const int left = kWidth / 2 - title.cx / 2;
  EXPECT_TRUE(TitleInkInside(RECT{left, 25, left + title.cx, 25 + title.cy}));
  // The device context has its own pen and brush back, and no clip region.
  EXPECT_EQ(SelectObject(dc, ownPen), ownPen);
  EXPECT_EQ(SelectObject(dc, ownBrush), ownBrush);
  Rectangle(dc, 10, 6500, 20, 6510);
  EXPECT_EQ(GetPixel(dc, 15, 6505), RGB(0, 0, 255));
}

TEST_F(PrintPageTest, EmptyAddressGivesNoTitleAndTheSameFrame) {
  AddSample(200, 50);
  scope.DrawPrintPage();
  EXPECT_FALSE(TitleInkInside(RECT{0, 0, 0, 0}));
  EXPECT_EQ(GetPixel(dc, 132, 150), kBlack);
  EXPECT_EQ(GetPixel(dc, 4679, 6437), kBlack);
  EXPECT_EQ(GetPixel(dc, 3699, 5205), kRed);
}

TEST_F(PrintPageTest, EmptyArraysGiveAnEmptyFrame) {
  scope.address = "modem";
  scope.DrawPrintPage();
  EXPECT_EQ(GetPixel(dc, 132, 150), kBlack);
  for (int x = 133; x < 4679; x += 7) {
    for (int y = 151; y < 6437; y += 7) {
      ASSERT_EQ(GetPixel(dc, x, y), kWhite) << x << ", " << y;
    }
  }
}

}  // namespace
