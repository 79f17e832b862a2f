// Pixel rules of the drawing calls, checked on image device contexts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/TestHooks.h"
#include "platform/Window.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Each test draws on a context and reads the result back pixel by pixel, so the expected values
// are exact pixels and not approximate shapes. Most tests use an in-memory image, whose pixels are
// expected to be black until drawn on, while one draws in a real window. Canvas ties a context to
// one pen and one brush for its lifetime, and the rectangle and line rules run as tables of named
// cases on top of it. The later tests cover clipping, colours, object lifetime, text and saving,
// and then check that state held by a context does not leak from one call into the next.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
// The middle value is 200, not 255, to match the PALETTERGB(0, 200, 0) used by the palette test.
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Lets a unique_ptr own a context by ending it with DeleteDC instead of delete. A unique_ptr skips
// its deleter for null, so a CreateImageDC that returned null needs no special handling.
struct DcDeleter {
  void operator()(DcObj* dc) const { DeleteDC(dc); }
};
using Dc = std::unique_ptr<DcObj, DcDeleter>;

// A device context with a selected pen and brush, both deleted at the end.
class Canvas {
 public:
  // A penWidth of 0 still draws a one-pixel outline, as the rectangle cases show, so tests that
  // don't care about the width leave it out.
  Canvas(int width, int height, COLORREF pen, COLORREF brush, int penWidth = 0)
      : dc_(CreateImageDC(width, height)),
        pen_(CreatePen(PS_SOLID, penWidth, pen)),
        brush_(CreateSolidBrush(brush)) {
    // The replaced pen and brush are kept because the destructor has to select them again before
    // it deletes its own.
    oldPen_ = SelectObject(dc_.get(), pen_);
    oldBrush_ = SelectObject(dc_.get(), brush_);
  }
  ~Canvas() {
    // The context must let go of the pen and brush before they are deleted. It is still alive
    // here, since dc_ is destroyed only after this body has run.
    SelectObject(dc_.get(), oldPen_);
    SelectObject(dc_.get(), oldBrush_);
    DeleteObject(pen_);
    DeleteObject(brush_);
  }
  HDC dc() const { return dc_.get(); }
  // The pixels of a row as letters: '.' black, 'W' white, 'R' red, '?' anything else.
  std::string Row(int y, int from, int to) const {
    std::string row;
    // The end column is left out, so Row(1, 0, 8) gives eight letters, for columns 0 to 7.
    for (int x = from; x < to; ++x) {
      const COLORREF c = GetPixel(dc(), x, y);
      // A pixel that can't be read comes back as CLR_INVALID and shows as '?', as do green and
      // blue. Remove a clip before reading a row that reaches outside it.
      row += c == kBlack ? '.' : c == kWhite ? 'W' : c == kRed ? 'R' : '?';
    }
    return row;
  }

 private:
  Dc dc_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ oldPen_ = nullptr;
  HGDIOBJ oldBrush_ = nullptr;
};

// The test indexes rows from 0 to 5 without checking the size, so each case must supply six
// strings, of eight letters each to match the columns read.
struct RectangleCase {
  const char* name;
  int left, top, right, bottom;
  int penWidth;
  std::vector<std::string> rows;  // rows 0..5, columns 0..7
};

class RectangleRule : public ::testing::TestWithParam<RectangleCase> {};

// Compares the whole 8 x 6 canvas, so a stray pixel outside the rectangle fails as surely as a
// missing one inside it. Rectangle must return true even for the empty case.
TEST_P(RectangleRule, CoversExactlyItsPixels) {
  const RectangleCase& c = GetParam();
  Canvas canvas(8, 6, kWhite, kRed, c.penWidth);
  ASSERT_TRUE(Rectangle(canvas.dc(), c.left, c.top, c.right, c.bottom));
  for (int y = 0; y < 6; ++y) EXPECT_EQ(canvas.Row(y, 0, 8), c.rows[y]) << "row " << y;
}

// Right and bottom are left out, after the corners are put in order. For 0, 0, 6, 5 the shape
// covers columns 0 to 5 and rows 0 to 4; the outline takes the outer ring and the brush gets
// columns 1 to 4 of rows 1 to 3. A pen of width 2 grows inwards, so the 6 x 6 case keeps only a 2
// x 2 fill. From -2 to 3 the left and top outline falls off the image, leaving fill in columns 0
// and 1 and outline in column 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectangleRule,
    ::testing::Values(
        RectangleCase{"ThreeByThreeExcludesRightAndBottom",
                      1,
                      1,
                      4,
                      4,
                      0,
                      {"........", ".WWW....", ".WRW....", ".WWW....", "........", "........"}},
        RectangleCase{"CornersInAnyOrder",
                      4,
                      4,
                      1,
                      1,
                      1,
                      {"........", ".WWW....", ".WRW....", ".WWW....", "........", "........"}},
        RectangleCase{"MarkerTwoByTwo",
                      3,
                      3,
                      5,
                      1,
                      0,
                      {"........", "...WW...", "...WW...", "........", "........", "........"}},
        RectangleCase{"FillInsideOutline",
                      0,
                      0,
                      6,
                      5,
                      1,
                      {"WWWWWW..", "WRRRRW..", "WRRRRW..", "WRRRRW..", "WWWWWW..", "........"}},
        RectangleCase{"WidePenInsideTheFrame",
                      0,
                      0,
                      6,
                      6,
                      2,
                      {"WWWWWW..", "WWWWWW..", "WWRRWW..", "WWRRWW..", "WWWWWW..", "WWWWWW.."}},
        RectangleCase{"EmptyDrawsNothing",
                      2,
                      2,
                      2,
                      5,
                      0,
                      {"........", "........", "........", "........", "........", "........"}},
        RectangleCase{"PartlyOutsideIsCut",
                      -2,
                      -2,
                      3,
                      3,
                      0,
                      {"RRW.....", "RRW.....", "WWW.....", "........", "........", "........"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The points in lit must be distinct, since their number is compared with the number of white
// pixels.
struct LineCase {
  const char* name;
  int x0, y0, x1, y1;
  std::vector<std::pair<int, int>> lit;  // every pixel drawn
};

class LineRule : public ::testing::TestWithParam<LineCase> {};

// The equal count and the check of each listed point work together: the count alone would accept a
// shifted line, and the points alone would accept extra pixels.
TEST_P(LineRule, LeavesOutTheEndPoint) {
  const LineCase& c = GetParam();
  Canvas canvas(12, 12, kWhite, kRed);
  MoveToEx(canvas.dc(), c.x0, c.y0, nullptr);
  LineTo(canvas.dc(), c.x1, c.y1);
  int count = 0;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) count += GetPixel(canvas.dc(), x, y) == kWhite ? 1 : 0;
  }
  EXPECT_EQ(count, static_cast<int>(c.lit.size()));
  for (auto [x, y] : c.lit) EXPECT_EQ(GetPixel(canvas.dc(), x, y), kWhite) << x << "," << y;
}

// Every pixel from (x0, y0) to (x1, y1), both included, of a horizontal or vertical run.
std::vector<std::pair<int, int>> Run(int x0, int y0, int x1, int y1) {
  std::vector<std::pair<int, int>> points;
  // Both loops count upwards, so a start greater than its end gives no points. A leftward line
  // from 10 to 0 therefore lists its pixels as Run(1, 5, 10, 5), smaller column first.
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) points.emplace_back(x, y);
  }
  return points;
}

// The start pixel is drawn and the end pixel is not, whichever way the line goes. From 10 to 0 on
// row 5 it lights columns 10 down to 1, and from (3, 11) up to (3, 0) it lights rows 11 to 1. A
// line to its own start has only an end point, so it draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineRule,
    ::testing::Values(LineCase{"RightwardsZeroToTen", 0, 5, 10, 5, Run(0, 5, 9, 5)},
                      LineCase{"LeftwardsStartsAtItsStart", 10, 5, 0, 5, Run(1, 5, 10, 5)},
                      LineCase{"Downwards", 3, 0, 3, 11, Run(3, 0, 3, 10)},
                      LineCase{"Upwards", 3, 11, 3, 0, Run(3, 1, 3, 11)},
                      LineCase{"Diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                      LineCase{"ToItselfNothing", 4, 4, 4, 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first line lights columns 1 to 4 of row 1 and stops short of (5, 1). The second starts there
// and lights rows 1 to 3 of column 5, so joined lines have no gap and only the last end point
// stays black.
TEST(Lines, PositionMovesToTheEndAndMoveToReportsThePrevious) {
  Canvas canvas(12, 12, kWhite, kRed);
  MoveToEx(canvas.dc(), 1, 1, nullptr);
  LineTo(canvas.dc(), 5, 1);
  LineTo(canvas.dc(), 5, 4);
  EXPECT_EQ(GetPixel(canvas.dc(), 5, 1), kWhite);  // the corner comes from the second line
  EXPECT_EQ(GetPixel(canvas.dc(), 5, 4), kBlack);
  POINT previous{0, 0};
  MoveToEx(canvas.dc(), 0, 0, &previous);
  EXPECT_EQ(previous.x, 5);
  EXPECT_EQ(previous.y, 4);
}

TEST(Clip, NothingIsDrawnOutsideTheRegionAndNullRemovesIt) {
  Canvas canvas(8, 3, kWhite, kRed);
  // Like a rectangle, the region leaves out its right and bottom edges: columns 2 to 4 are inside,
  // which gives the three white letters expected below.
  HRGN region = CreateRectRgn(2, 0, 5, 3);
  EXPECT_EQ(SelectClipRgn(canvas.dc(), region), SIMPLEREGION);
  DeleteObject(region);  // the context keeps a copy
  MoveToEx(canvas.dc(), 0, 1, nullptr);
  LineTo(canvas.dc(), 8, 1);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), CLR_INVALID);  // outside the clip, as GDI answers
  // The clip has to go before Row is called, because pixels outside it would read as CLR_INVALID
  // and not as their colour.
  SelectClipRgn(canvas.dc(), nullptr);
  EXPECT_EQ(canvas.Row(1, 0, 8), "..WWW...");
  MoveToEx(canvas.dc(), 0, 2, nullptr);
  LineTo(canvas.dc(), 8, 2);
  EXPECT_EQ(canvas.Row(2, 0, 8), "WWWWWWWW");
}

TEST(Clip, AppliesToRectanglesAndText) {
  Canvas canvas(40, 20, kWhite, kRed);
  HRGN region = CreateRectRgn(0, 0, 10, 10);
  SelectClipRgn(canvas.dc(), region);
  // Without the clip this would reach column and row 19. Clipped, it ends at 9, and (9, 9) is red
  // rather than white because the outline's right and bottom sides are cut away.
  Rectangle(canvas.dc(), 5, 5, 20, 20);
  SetBkColor(canvas.dc(), kWhite);
  // The text starts at row 12, below the clip's last row 9, so none of it may appear. The white
  // background would make its box stand out on the black canvas.
  TextOutA(canvas.dc(), 0, 12, "xxx", 3);
  EXPECT_EQ(GetPixel(canvas.dc(), 9, 9), kRed);
  SelectClipRgn(canvas.dc(), nullptr);
  EXPECT_EQ(GetPixel(canvas.dc(), 10, 10), kBlack);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 13), kBlack);
  DeleteObject(region);
}

TEST(Colours, PaletteRelativeColoursMapToTheirRgb) {
  // PALETTERGB sets a flag in the high byte, so these values differ from RGB(0, 200, 0) as
  // numbers. GetPixel has to return the plain form for outline and fill alike.
  Canvas canvas(4, 4, PALETTERGB(0, 200, 0), PALETTERGB(0, 200, 0));
  Rectangle(canvas.dc(), 0, 0, 4, 4);
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), kGreen);
  EXPECT_EQ(GetPixel(canvas.dc(), 2, 2), kGreen);
  // Valid columns of this image are 0 to 3, so 4 and -1 test one step beyond either side.
  EXPECT_EQ(GetPixel(canvas.dc(), 4, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(canvas.dc(), -1, 0), CLR_INVALID);
}

TEST(Objects, SelectReturnsTheReplacedObjectAndStockObjectsSurviveDelete) {
  Dc dc(CreateImageDC(4, 4));
  // Counted after the context is made, so that only the pen created below changes the number.
  const int before = LiveGdiObjectCount();
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  EXPECT_EQ(LiveGdiObjectCount(), before + 1);
  HGDIOBJ stock = SelectObject(dc.get(), pen);
  ASSERT_NE(stock, nullptr);
  // Putting the stock pen back frees the new one for deletion, and the return value confirms which
  // pen was selected until now.
  EXPECT_EQ(SelectObject(dc.get(), stock), pen);
  // Refusing to delete a stock object must also leave the count alone: the final count equals the
  // starting one only if the created pen alone was taken off.
  EXPECT_FALSE(DeleteObject(stock));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(LiveGdiObjectCount(), before);
  // The stock pen still draws: a one-pixel black outline.
  HBRUSH brush = CreateSolidBrush(kRed);
  // Only the brush is replaced, so the outline shows the stock pen. In a 3 x 3 rectangle (1, 1) is
  // the one pixel left for the fill.
  HGDIOBJ oldBrush = SelectObject(dc.get(), brush);
  Rectangle(dc.get(), 0, 0, 3, 3);
  EXPECT_EQ(GetPixel(dc.get(), 0, 0), kBlack);
  EXPECT_EQ(GetPixel(dc.get(), 1, 1), kRed);
  SelectObject(dc.get(), oldBrush);
  DeleteObject(brush);
}

TEST(Text, DefaultFontMeasuresXAsEightBySixteen) {
  Dc dc(CreateImageDC(10, 10));
  SIZE size{0, 0};
  ASSERT_TRUE(GetTextExtentPoint32A(dc.get(), "x", 1, &size));
  EXPECT_EQ(size.cx, 8);
  EXPECT_EQ(size.cy, 16);
  for (const char* text : {"RDX-7310", "Plot", "gjpqy", "ÄÖ", ""}) {
    ASSERT_TRUE(GetTextExtentPoint32A(dc.get(), text, static_cast<int>(strlen(text)), &size));
    EXPECT_EQ(size.cy, 16) << text;
  }
  // size still holds the result for the last text in the loop's list, so this check depends on the
  // order of that list.
  EXPECT_EQ(size.cx, 0);
  GetTextExtentPoint32A(dc.get(), "xx", 2, &size);
  EXPECT_EQ(size.cx, 16);
  GetTextExtentPoint32A(dc.get(), "xxxx", 2, &size);  // the length counts, not the zero
  EXPECT_EQ(size.cx, 16);
}

TEST(Text, DrawnAtTopLeftOnAnOpaqueBackgroundInTheTextColour) {
  Dc dc(CreateImageDC(60, 40));
  SetTextColor(dc.get(), PALETTERGB(0, 0, 0));
  SetBkColor(dc.get(), PALETTERGB(160, 160, 160));
  TextOutA(dc.get(), 10, 5, "Hx", 2);
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc.get(), "Hx", 2, &size);
  const COLORREF gray = RGB(160, 160, 160);
  int ink = 0, background = 0, other = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const COLORREF c = GetPixel(dc.get(), x, y);
      // The text box starts at the given point and leaves out its far edges. Its size comes from
      // the same measuring call that callers use, so drawing and measuring must agree.
      const bool inside = x >= 10 && x < 10 + size.cx && y >= 5 && y < 5 + size.cy;
      // Text and untouched canvas are both black, so ink can only be told apart by counting it
      // inside the box.
      if (!inside) {
        EXPECT_EQ(c, kBlack) << x << "," << y;
      } else if (c == gray) {
        ++background;
      } else if (c == kBlack) {
        ++ink;
      } else {
        ++other;
      }
    }
  }
  EXPECT_GT(ink, 20);          // the glyphs are drawn in the text colour
  EXPECT_GT(background, ink);  // on the background colour
  EXPECT_EQ(other, 0);         // and nothing in between: no antialiasing
  // The first row of the extent is background above the capital's top.
  EXPECT_EQ(GetPixel(dc.get(), 11, 5), gray);
}

TEST(Text, ImageContextFontScalesLikeAPrinter) {
  Dc dc(CreateImageDC(4800, 6600));
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(SetImageDCFontPixelHeight(dc.get(), 100));
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc.get(), "x", 1, &size);
  // The width keeps the default font's proportion: 8 by 16 becomes 50 by 100.
  EXPECT_EQ(size.cx, 50);
  EXPECT_EQ(size.cy, 100);
  GetTextExtentPoint32A(dc.get(), "Plot", 4, &size);
  EXPECT_EQ(size.cy, 100);
  EXPECT_EQ(GetDeviceCaps(dc.get(), HORZRES), 4800);
  EXPECT_EQ(GetDeviceCaps(dc.get(), VERTRES), 6600);
  SetTextColor(dc.get(), kRed);
  SetBkColor(dc.get(), kWhite);
  TextOutA(dc.get(), 100, 100, "Plot", 4);
  // One pixel in from the text's corner lies above the glyph, so it shows the background colour.
  EXPECT_EQ(GetPixel(dc.get(), 101, 101), kWhite);
}

TEST(Images, SaveWritesAPng) {
  Dc dc(CreateImageDC(5, 5));
  TempDir dir;
  const std::string path = dir.path + "/gdi_save.png";
  ASSERT_TRUE(SaveImageDC(dc.get(), path.c_str()));
  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char magic[4] = {0, 0, 0, 0};
  EXPECT_EQ(fread(magic, 1, 4, file), 4u);
  fclose(file);
  // The letters stand at offsets 1 to 3 of a PNG file; the byte before them is read but not
  // compared.
  EXPECT_EQ(magic[1], 'P');
  EXPECT_EQ(magic[2], 'N');
  EXPECT_EQ(magic[3], 'G');
  EXPECT_EQ(CreateImageDC(0, 5), nullptr);
}

// What a device context keeps between calls (its painter, the colours of its pen and brush,
// the widths of texts it measured) must never show: every call draws and measures as if
// nothing had been kept.

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// The class is registered on the first call only, and the stored result serves later calls, so a
// failed registration makes each of them return null. The class's black brush is why window pixels
// that no test has drawn on are expected to read black.
HWND MakeWindow() {
  static const bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleInstance();
    wc.hbrBackground = CreateSolidBrush(PALETTERGB(0, 0, 0));
    wc.lpszClassName = "DcStateWindow";
    return RegisterClassExA(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExA(0, "DcStateWindow", "dc", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, 300, 200, nullptr, nullptr, GetModuleInstance(), nullptr);
}

// Two contexts of one window take turns with its one painter; each still draws with its own
// clip and colours when it draws again after the other.
TEST(DcState, TwoContextsOfOneWindowKeepTheirOwnClipAndColours) {
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  HDC clipped = GetDC(window);
  HDC whole = GetDC(window);
  HPEN redPen = CreatePen(PS_SOLID, 0, kRed);
  HBRUSH redBrush = CreateSolidBrush(kRed);
  HPEN whitePen = CreatePen(PS_SOLID, 0, kWhite);
  HBRUSH whiteBrush = CreateSolidBrush(kWhite);
  HGDIOBJ oldPen1 = SelectObject(clipped, redPen);
  HGDIOBJ oldBrush1 = SelectObject(clipped, redBrush);
  HGDIOBJ oldPen2 = SelectObject(whole, whitePen);
  HGDIOBJ oldBrush2 = SelectObject(whole, whiteBrush);
  HRGN region = CreateRectRgn(0, 0, 10, 10);
  SelectClipRgn(clipped, region);

  Rectangle(clipped, 0, 0, 50, 50);
  EXPECT_EQ(test::WindowPixel(window, 5, 5), kRed);
  EXPECT_EQ(test::WindowPixel(window, 20, 20), kBlack);
  Rectangle(whole, 0, 0, 50, 50);
  EXPECT_EQ(test::WindowPixel(window, 5, 5), kWhite);
  EXPECT_EQ(test::WindowPixel(window, 20, 20), kWhite);
  // This third drawing is the real check. Had the other context's colours stuck, (5, 5) would stay
  // white; had the clip been lost, (20, 20) would turn red.
  Rectangle(clipped, 0, 0, 50, 50);
  EXPECT_EQ(test::WindowPixel(window, 5, 5), kRed);
  EXPECT_EQ(test::WindowPixel(window, 20, 20), kWhite) << "the clip holds after a turn";

  // The original objects go back before the contexts are released, so that no pen or brush is
  // still selected when it is deleted.
  SelectObject(clipped, oldPen1);
  SelectObject(clipped, oldBrush1);
  SelectObject(whole, oldPen2);
  SelectObject(whole, oldBrush2);
  ReleaseDC(window, clipped);
  ReleaseDC(window, whole);
  for (HGDIOBJ object : {redPen, redBrush, whitePen, whiteBrush, region}) DeleteObject(object);
  DestroyWindow(window);
}

// One image context, its pen and brush changed between rectangles: each rectangle takes the
// colours selected at the time, whether pen and brush agree (palette-relative or not) or not.
TEST(DcState, EachRectangleTakesTheColoursSelectedAtTheTime) {
  struct Step {
    const char* name;
    COLORREF pen;
    COLORREF brush;
    int penWidth;
    const char* row1;  // row 1 of a 6 x 4 rectangle at the left of a 7-pixel-wide image
  };
  // The order matters: pen, brush or both change from one step to the next, so a colour kept too
  // long shows up in the row. Column 6 lies outside the rectangle and stays black. With a pen of
  // width 2, the four rows are all outline, two from the top and two from the bottom, so the red
  // brush of WidePenOtherBrush never shows.
  const Step steps[] = {
      {"SameColour", kRed, kRed, 0, "RRRRRR."},
      {"OtherBrush", kRed, kWhite, 0, "RWWWWR."},
      {"PaletteRelativeBrushOfThePensColour", kRed, PALETTERGB(255, 0, 0), 0, "RRRRRR."},
      {"OtherPen", kBlue, kWhite, 0, "BWWWWB."},
      {"WidePenSameColour", kWhite, kWhite, 2, "WWWWWW."},
      {"WidePenOtherBrush", kWhite, kRed, 2, "WWWWWW."},
      {"BackToRed", kRed, kRed, 0, "RRRRRR."},
  };
  Dc dc(CreateImageDC(7, 4));
  ASSERT_NE(dc, nullptr);
  HGDIOBJ stockPen = nullptr;
  HGDIOBJ stockBrush = nullptr;
  for (const Step& step : steps) {
    HPEN pen = CreatePen(PS_SOLID, step.penWidth, step.pen);
    HBRUSH brush = CreateSolidBrush(step.brush);
    HGDIOBJ oldPen = SelectObject(dc.get(), pen);
    HGDIOBJ oldBrush = SelectObject(dc.get(), brush);
    // The first pass replaces the stock pen and brush. They are selected again at the end of each
    // step, so the step's own objects can be deleted, and they draw the last rectangle after the
    // loop.
    if (!stockPen) {
      stockPen = oldPen;
      stockBrush = oldBrush;
    }
    Rectangle(dc.get(), 0, 0, 6, 4);
    std::string row;
    for (int x = 0; x < 7; ++x) {
      const COLORREF c = GetPixel(dc.get(), x, 1);
      row += c == kBlack ? '.' : c == kWhite ? 'W' : c == kRed ? 'R' : c == kBlue ? 'B' : '?';
    }
    EXPECT_EQ(row, step.row1) << step.name;
    SelectObject(dc.get(), stockPen);
    SelectObject(dc.get(), stockBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  // The stock objects again: a black ring around a white inside.
  Rectangle(dc.get(), 0, 0, 6, 4);
  EXPECT_EQ(GetPixel(dc.get(), 0, 1), kBlack);
  EXPECT_EQ(GetPixel(dc.get(), 2, 1), kWhite);
}

// More texts than a context could keep widths for, measured twice in other orders: each
// measurement gives the text's own width, also for texts of one length and other widths.
TEST(DcState, TextWidthsAreEachTextsOwnHoweverManyAreMeasured) {
  Dc dc(CreateImageDC(10, 10));
  // The list mixes texts of equal length and different width, such as WWW and iii, with the same
  // letters in another order, so a width looked up by length or by letters alone could be caught.
  // The checks below use fixed positions, so new texts belong at the end.
  std::vector<std::string> texts = {"WWW", "iii", "x", "RDX-7310", "", "Wi", "iW"};
  for (int k = 0; k < 20; ++k) texts.push_back("text " + std::to_string(k * 7919));
  auto width = [&](const std::string& text) {
    // Starting from -1 makes a call that reports success without filling in the size fail the
    // height check.
    SIZE size{-1, -1};
    EXPECT_TRUE(
        GetTextExtentPoint32A(dc.get(), text.c_str(), static_cast<int>(text.size()), &size));
    EXPECT_EQ(size.cy, 16) << text;
    return size.cx;
  };
  std::vector<LONG> first;
  // These first measurements are the reference for all the later ones.
  for (const std::string& text : texts) first.push_back(width(text));
  EXPECT_NE(first[0], first[1]) << "WWW and iii";
  EXPECT_EQ(first[2], 8);
  EXPECT_EQ(first[4], 0);
  for (int pass = 0; pass < 2; ++pass) {
    // The index is tested before it is lowered, so the body runs from the last text down to 0 and
    // the unsigned value never wraps inside it.
    for (std::size_t k = texts.size(); k-- > 0;) EXPECT_EQ(width(texts[k]), first[k]) << texts[k];
    for (std::size_t k = 0; k < texts.size(); k += 2) {
      EXPECT_EQ(width(texts[k]), first[k]) << texts[k];
      // Going back to the first text after every other one checks that a width measured again and
      // again survives the measurements in between.
      EXPECT_EQ(width(texts[0]), first[0]);
    }
  }
}

}  // namespace
