// Pixel rules of ellipses, arcs, polylines and stretched images, checked on image device
// contexts as pictures of letters: '.' black, 'W' white, 'R' red, 'B' blue, '?' other.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Gdi.h"

namespace {

// Draws on small in-memory images and compares the result pixel by pixel with pictures written as
// rows of letters. A Sheet supplies the context with its white pen and red brush, a test draws on
// it, and Drawn reads the pixels back through PictureOf; Joined turns the rows into one text, so
// that a failure prints both pictures. Ellipses and stretched images are checked from tables of
// cases, arcs, polylines, raster operations and blends one by one. The expected pictures rely on a
// new context being black, and on pens and brushes leaving the context before they are deleted.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

using Picture = std::vector<std::string>;

// Goes row by row from the top, so a pixel is found as picture[y][x], not [x][y].
Picture PictureOf(HDC dc, int width, int height) {
  Picture rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      switch (GetPixel(dc, x, y)) {
        case RGB(0, 0, 0):
          row += '.';
          break;
        case kWhite:
          row += 'W';
          break;
        case kRed:
          row += 'R';
          break;
        case kBlue:
          row += 'B';
          break;
        // A colour outside the four turns into a letter that no expected picture contains, so a
        // blended or wrong colour fails the comparison.
        default:
          row += '?';
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Ends each row with a line break, so pictures of different widths or heights can't give the same
// text.
std::string Joined(const Picture& picture) {
  std::string text;
  for (const std::string& row : picture) text += row + "\n";
  return text;
}

// An image context with a white pen of the width given and a red brush selected; everything
// is given back and deleted at the end.
struct Sheet {
  // A pen width of 0 means a line one pixel wide. SelectObject returns the object selected before,
  // and the two kept ones are what the destructor puts back.
  Sheet(int width, int height, int penWidth = 0)
      : width(width),
        height(height),
        dc(CreateImageDC(width, height)),
        pen(CreatePen(PS_SOLID, penWidth, kWhite)),
        brush(CreateSolidBrush(kRed)),
        keptPen(SelectObject(dc, pen)),
        keptBrush(SelectObject(dc, brush)) {}
  // The old objects go back first, because a pen or brush shouldn't be deleted while it is
  // selected into a context; the context goes last.
  ~Sheet() {
    SelectObject(dc, keptPen);
    SelectObject(dc, keptBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteDC(dc);
  }
  Picture Drawn() const { return PictureOf(dc, width, height); }

  // Members are initialised in the order declared here, so dc, pen and brush have to stay before
  // the kept objects, whose initialisers use them.
  int width, height;
  HDC dc;
  HPEN pen;
  HBRUSH brush;
  HGDIOBJ keptPen, keptBrush;
};

struct EllipseCase {
  const char* name;
  // The corners as passed to Ellipse, in any order; the right and bottom edges themselves are not
  // drawn.
  int left, top, right, bottom, penWidth;
  Picture picture;  // 9 x 8
};

class EllipseRule : public ::testing::TestWithParam<EllipseCase> {};

// The sheet is larger than most of the ellipses, so drawing outside the rectangle shows as well as
// a gap within it. The return value is checked even for the empty rectangle, which counts as
// success.
TEST_P(EllipseRule, CoversThePixelsWhoseCentresAreInside) {
  const EllipseCase& c = GetParam();
  Sheet sheet(9, 8, c.penWidth);
  ASSERT_TRUE(Ellipse(sheet.dc, c.left, c.top, c.right, c.bottom));
  EXPECT_EQ(Joined(sheet.Drawn()), Joined(c.picture));
}

// In the first case the rectangle from (1, 0) to (8, 7) has its centre at (4.5, 3.5) and a radius
// of 3.5. Pixel (3, 0) has its centre 1 across and 3 up from there, a distance of about 3.16, and
// is drawn; pixel (2, 0) is about 3.61 away and stays black. The pen of width 2 thickens the
// outline inwards only, so columns 0 to 7 are still the limit. The empty case has equal left and
// right edges.
INSTANTIATE_TEST_SUITE_P(
    Cases, EllipseRule,
    ::testing::Values(EllipseCase{"SevenBySevenExcludesRightAndBottom",
                                  1,
                                  0,
                                  8,
                                  7,
                                  0,
                                  {"...WWW...", "..WRRRW..", ".WRRRRRW.", ".WRRRRRW.", ".WRRRRRW.",
                                   "..WRRRW..", "...WWW...", "........."}},
                      EllipseCase{"CornersInAnyOrder",
                                  8,
                                  7,
                                  1,
                                  0,
                                  0,
                                  {"...WWW...", "..WRRRW..", ".WRRRRRW.", ".WRRRRRW.", ".WRRRRRW.",
                                   "..WRRRW..", "...WWW...", "........."}},
                      EllipseCase{"FourByFourIsRounded",
                                  0,
                                  0,
                                  4,
                                  4,
                                  0,
                                  {".WW......", "WRRW.....", "WRRW.....", ".WW......", ".........",
                                   ".........", ".........", "........."}},
                      EllipseCase{"WideAndFlat",
                                  0,
                                  2,
                                  9,
                                  5,
                                  1,
                                  {".........", ".........", ".WWWWWWW.", "WRRRRRRRW", ".WWWWWWW.",
                                   ".........", ".........", "........."}},
                      EllipseCase{"WidePenInsideTheRectangle",
                                  0,
                                  0,
                                  8,
                                  8,
                                  2,
                                  {"..WWWW...", ".WWWWWW..", "WWRRRRWW.", "WWRRRRWW.", "WWRRRRWW.",
                                   "WWRRRRWW.", ".WWWWWW..", "..WWWW..."}},
                      EllipseCase{"EmptyDrawsNothing",
                                  3,
                                  3,
                                  3,
                                  6,
                                  0,
                                  {".........", ".........", ".........", ".........", ".........",
                                   ".........", ".........", "........."}}),
    [](const auto& info) { return std::string(info.param.name); });

// A large circle: exactly its rectangle, symmetric on both axes, and an outline that closes
// (every outline pixel has an outline pixel among its eight neighbours on either side).
TEST(Ellipses, ALargeCircleFillsItsRectangleSymmetrically) {
  // The rectangle used below covers columns 10 to 50 and rows 12 to 52, so the circle is 41 pixels
  // each way, with pixel (30, 32) in the middle.
  Sheet sheet(64, 64);
  Ellipse(sheet.dc, 10, 12, 51, 53);
  const Picture p = sheet.Drawn();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool inBox = x >= 10 && x < 51 && y >= 12 && y < 53;
      if (!inBox) {
        EXPECT_EQ(p[y][x], '.') << x << ", " << y;
        continue;
      }
      // The mirrored column is 10 + 50 - x and the mirrored row 12 + 52 - y, so column 10 is
      // compared with column 50 and row 12 with row 52.
      EXPECT_EQ(p[y][x], p[y][60 - x]) << x << ", " << y;
      EXPECT_EQ(p[y][x], p[64 - y][x]) << x << ", " << y;
    }
  }
  // Each row of the rectangle must have an outline pixel; the four checks after this pin the
  // outermost points in the middle of each side.
  for (int k = 12; k < 53; ++k) {
    EXPECT_NE(p[k].find('W'), std::string::npos) << "row " << k;
  }
  EXPECT_EQ(p[32][10], 'W');
  EXPECT_EQ(p[32][50], 'W');
  EXPECT_EQ(p[12][30], 'W');
  EXPECT_EQ(p[52][30], 'W');
  EXPECT_EQ(p[32][30], 'R');
  for (int y = 12; y < 53; ++y) {
    for (int x = 10; x < 51; ++x) {
      // Only outline pixels are counted from here on. They lie within columns 10 to 50 and rows 12
      // to 52, so looking one pixel further stays inside the 64 by 64 picture.
      if (p[y][x] != 'W') continue;
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        // The first condition leaves out the pixel itself; each white neighbour adds 1. Fewer than
        // two would mean a loose end in the outline.
        for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && p[y + dy][x + dx] == 'W';
      }
      EXPECT_GE(neighbours, 2) << x << ", " << y;
    }
  }
}

// The region covers columns 0 to 3, so the middle row .WRRRRRW. is cut to .WRR and black after it.
TEST(Ellipses, TheClipHolds) {
  Sheet sheet(9, 8);
  HRGN region = CreateRectRgn(0, 0, 4, 8);
  SelectClipRgn(sheet.dc, region);
  // Selecting a clip region copies it, so the region can be deleted before anything is drawn.
  DeleteObject(region);
  Ellipse(sheet.dc, 1, 0, 8, 7);
  // The clip comes off before reading, because GetPixel gives no colour outside the clip and those
  // pixels would read as '?'.
  SelectClipRgn(sheet.dc, nullptr);
  EXPECT_EQ(sheet.Drawn()[3], ".WRR.....");
}

// The arc is the ellipse's outline and nothing else: no fill, no move of the position.
TEST(Arcs, AStartEqualToTheEndIsTheWholeOutline) {
  // Two sheets, one with the ellipse and one with the arc, so the expected outline comes from
  // Ellipse and needs no picture of its own.
  Sheet whole(9, 8);
  Sheet arc(9, 8);
  Ellipse(whole.dc, 1, 0, 8, 7);
  // Puts the position in a corner the arc doesn't touch, for the check at the end.
  MoveToEx(arc.dc, 0, 7, nullptr);
  ASSERT_TRUE(Arc(arc.dc, 1, 0, 8, 7, 8, 3, 8, 3));
  Picture outline = whole.Drawn();
  for (std::string& row : outline) {
    // Takes out the red fill, which leaves the outline an arc should draw.
    for (char& c : row) c = c == 'R' ? '.' : c;
  }
  EXPECT_EQ(Joined(arc.Drawn()), Joined(outline));
  LineTo(arc.dc, 1, 7);  // from where the position was before the arc
  // A line leaves out its end point, so going from (0, 7) to (1, 7) sets just the one pixel at (0,
  // 7). Had the arc moved the position, the row would look different.
  EXPECT_EQ(arc.Drawn()[7], "W........");
}

// Counter-clockwise on the screen from the radial through the start to that through the end,
// whatever their lengths: around the centre (4, 4), from three o'clock to twelve is the upper
// right quarter, from twelve to three the other three quarters.
TEST(Arcs, RunCounterClockwiseFromStartToEnd) {
  Sheet quarter(9, 8);
  // The start (20, 4) and the end (4, -20) lie far outside the rectangle: only their directions
  // from the centre count, here right and up.
  Arc(quarter.dc, 0, 0, 8, 8, 20, 4, 4, -20);
  EXPECT_EQ(Joined(quarter.Drawn()), Joined({"....WW...", "......W..", ".......W.", ".......W.",
                                             ".........", ".........", ".........", "........."}));
  Sheet rest(9, 8);
  // The same two directions exchanged. The two pictures have no pixel in common and together make
  // the whole outline, so neither arc takes the other's pixels at the joins.
  Arc(rest.dc, 0, 0, 8, 8, 4, -20, 20, 4);
  EXPECT_EQ(Joined(rest.Drawn()), Joined({"..WW.....", ".W.......", "W........", "W........",
                                          "W......W.", "W......W.", ".W....W..", "..WWWW..."}));
}

// The corners are drawn once as the start of the next segment, and only the very last point, (2,
// 5), is left out: row 5 has columns 3 to 6. The position set beforehand must be the same
// afterwards, unlike with a series of LineTo calls.
TEST(Polylines, JoinThePointsLeavingOutTheLastAndKeepThePosition) {
  Sheet sheet(9, 8);
  MoveToEx(sheet.dc, 8, 7, nullptr);
  const POINT points[] = {{1, 1}, {6, 1}, {6, 5}, {2, 5}};
  ASSERT_TRUE(Polyline(sheet.dc, points, 4));
  EXPECT_EQ(Joined(sheet.Drawn()), Joined({".........", ".WWWWWW..", "......W..", "......W..",
                                           "......W..", "...WWWW..", ".........", "........."}));
  POINT position{0, 0};
  // MoveToEx hands back the position it replaces, which is how the old one is read.
  MoveToEx(sheet.dc, 0, 0, &position);
  EXPECT_EQ(position.x, 8);
  EXPECT_EQ(position.y, 7);
  // One point makes no segment, and a missing array is refused as well.
  EXPECT_FALSE(Polyline(sheet.dc, points, 1));
  EXPECT_FALSE(Polyline(sheet.dc, nullptr, 4));
}

// A 3 x 2 image: bottom-up (its first row in memory is the bottom row of the picture) or
// top-down.
struct TinyImage {
  // The same picture either way; only the order of the rows in memory and the sign of the height
  // differ. The tests can thus expect the same result from both.
  explicit TinyImage(bool bottomUp) {
    // A negative height marks the image as top-down. At 32 bits a pixel the rows need no padding,
    // so the second row starts right after three values.
    info.bmiHeader = BITMAPINFOHEADER{
        sizeof(BITMAPINFOHEADER), 3, bottomUp ? 2 : -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // The picture: top row white, red, black; bottom row blue, white, red.
    const std::uint32_t top[] = {0xFFFFFF, 0xFF0000, 0x000000};
    // Image values hold red in the high of the three colour bytes, so 0x0000FF is blue here, while
    // the same number as a COLORREF would be red.
    const std::uint32_t bottom[] = {0x0000FF, 0xFFFFFF, 0xFF0000};
    const std::uint32_t* first = bottomUp ? bottom : top;
    const std::uint32_t* second = bottomUp ? top : bottom;
    for (int k = 0; k < 3; ++k) {
      pixels[k] = first[k] | 0x5A000000;  // the unused byte is ignored
      pixels[3 + k] = second[k];
    }
  }
  BITMAPINFO info{};
  std::uint32_t pixels[6] = {};
};

struct StretchCase {
  const char* name;
  bool bottomUp;
  // The destination rectangle first, then the source rectangle. A negative destination width or
  // height mirrors the image.
  int x, y, w, h, sx, sy, sw, sh;
  int rows;         // the result
  Picture picture;  // 8 x 5
};

class StretchRule : public ::testing::TestWithParam<StretchCase> {};

// The 8 by 5 sheet leaves black space around the results, so a pixel too many shows. Black in the
// image can't be told from an untouched pixel, which is why the top row of the picture seems one
// pixel short.
TEST_P(StretchRule, EachPixelTakesTheImagePixelUnderItsCentre) {
  const StretchCase& c = GetParam();
  Sheet sheet(8, 5);
  const TinyImage image(c.bottomUp);
  // In each case of the table the expected result is the smaller of the two heights without their
  // signs: 2 when two rows are stretched to four, 1 when two rows shrink to one, and still 2 when
  // a row falls outside the context.
  EXPECT_EQ(StretchDIBits(sheet.dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, image.pixels,
                          &image.info, DIB_RGB_COLORS, SRCCOPY),
            c.rows);
  EXPECT_EQ(Joined(sheet.Drawn()), Joined(c.picture));
}

// When three columns shrink to two, the destination centres 0.5 and 1.5 fall at 0.75 and 2.25 in
// the image, so columns 0 and 2 are taken; the one row falls at 1.0, which counts as the second
// row, giving BR. With width -3 from x = 3 the image covers columns 0 to 2 reversed. Starting at
// (-1, -1), pixel (0, 0) shows the image's pixel (1, 1). A source row of 0 means the bottom row of
// a bottom-up image but the top row of a top-down one.
INSTANTIATE_TEST_SUITE_P(
    Cases, StretchRule,
    ::testing::Values(StretchCase{"BottomUpUpright",
                                  true,
                                  1,
                                  1,
                                  3,
                                  2,
                                  0,
                                  0,
                                  3,
                                  2,
                                  2,
                                  {"........", ".WR.....", ".BWR....", "........", "........"}},
                      StretchCase{"TopDownUpright",
                                  false,
                                  1,
                                  1,
                                  3,
                                  2,
                                  0,
                                  0,
                                  3,
                                  2,
                                  2,
                                  {"........", ".WR.....", ".BWR....", "........", "........"}},
                      StretchCase{"TwiceAsLarge",
                                  true,
                                  0,
                                  0,
                                  6,
                                  4,
                                  0,
                                  0,
                                  3,
                                  2,
                                  2,
                                  {"WWRR....", "WWRR....", "BBWWRR..", "BBWWRR..", "........"}},
                      StretchCase{"BottomUpSourceCountsFromTheBottom",
                                  true,
                                  0,
                                  0,
                                  3,
                                  1,
                                  0,
                                  0,
                                  3,
                                  1,
                                  1,
                                  {"BWR.....", "........", "........", "........", "........"}},
                      StretchCase{"TopDownSourceCountsFromTheTop",
                                  false,
                                  0,
                                  0,
                                  3,
                                  1,
                                  0,
                                  0,
                                  3,
                                  1,
                                  1,
                                  {"WR......", "........", "........", "........", "........"}},
                      StretchCase{"HalfAsLargeTakesTheCentres",
                                  true,
                                  0,
                                  0,
                                  2,
                                  1,
                                  0,
                                  0,
                                  3,
                                  2,
                                  1,
                                  {"BR......", "........", "........", "........", "........"}},
                      StretchCase{"NegativeWidthMirrors",
                                  true,
                                  3,
                                  0,
                                  -3,
                                  2,
                                  0,
                                  0,
                                  3,
                                  2,
                                  2,
                                  {".RW.....", "RWB.....", "........", "........", "........"}},
                      StretchCase{"NegativeHeightMirrors",
                                  true,
                                  0,
                                  2,
                                  3,
                                  -2,
                                  0,
                                  0,
                                  3,
                                  2,
                                  2,
                                  {"BWR.....", "WR......", "........", "........", "........"}},
                      StretchCase{"SourcePastTheImageIsLeftOut",
                                  false,
                                  0,
                                  0,
                                  5,
                                  1,
                                  1,
                                  0,
                                  5,
                                  1,
                                  1,
                                  {"R.......", "........", "........", "........", "........"}},
                      StretchCase{"PartlyOffTheContext",
                                  true,
                                  -1,
                                  -1,
                                  3,
                                  2,
                                  0,
                                  0,
                                  3,
                                  2,
                                  2,
                                  {"WR......", "........", "........", "........", "........"}}),
    [](const auto& info) { return std::string(info.param.name); });

// SRCPAINT ors the colours in: black leaves the context as it was, red over blue is magenta.
TEST(Images, SrcPaintOrsIntoWhatIsThere) {
  // The destination has one column more than the image, so the last column shows whether anything
  // is drawn beside it.
  Sheet sheet(4, 2);
  HBRUSH blue = CreateSolidBrush(kBlue);
  HPEN bluePen = CreatePen(PS_SOLID, 0, kBlue);
  HGDIOBJ pen = SelectObject(sheet.dc, bluePen);
  HGDIOBJ brush = SelectObject(sheet.dc, blue);
  // With pen and brush both blue, outline and inside come out alike and the whole sheet is blue.
  Rectangle(sheet.dc, 0, 0, 4, 2);
  // The sheet's own pen and brush go back, so that the blue ones are free to be deleted and the
  // destructor finds its objects as it left them.
  SelectObject(sheet.dc, pen);
  SelectObject(sheet.dc, brush);
  DeleteObject(blue);
  DeleteObject(bluePen);
  const TinyImage image(false);
  EXPECT_EQ(StretchDIBits(sheet.dc, 0, 0, 3, 2, 0, 0, 3, 2, image.pixels, &image.info,
                          DIB_RGB_COLORS, SRCPAINT),
            2);
  // Or works on each channel: white with blue stays white, red with blue gives 255, 0, 255, and
  // black adds nothing. In the lower row blue with blue stays blue.
  EXPECT_EQ(GetPixel(sheet.dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(sheet.dc, 1, 0), RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(sheet.dc, 2, 0), kBlue);
  EXPECT_EQ(GetPixel(sheet.dc, 0, 1), kBlue);
  EXPECT_EQ(GetPixel(sheet.dc, 3, 1), kBlue);
}

// A refusal has to show in two ways: the call returns 0, and the sheet, looked at once after all
// the calls, is still black.
TEST(Images, WhatIsNotAThirtyTwoBitImageIsRefused) {
  Sheet sheet(4, 2);
  TinyImage image(true);
  EXPECT_EQ(StretchDIBits(sheet.dc, 0, 0, 3, 2, 0, 0, 3, 2, image.pixels, &image.info,
                          DIB_RGB_COLORS, 0x00990066),  // a raster operation not offered
            0);
  image.info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(StretchDIBits(sheet.dc, 0, 0, 3, 2, 0, 0, 3, 2, image.pixels, &image.info,
                          DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(StretchDIBits(sheet.dc, 0, 0, 3, 2, 0, 0, 3, 2, nullptr, &image.info, DIB_RGB_COLORS,
                          SRCCOPY),
            0);
  EXPECT_EQ(Joined(sheet.Drawn()), Joined({"....", "...."}));
}

}  // namespace

namespace {

// Half of black over white is mid gray; nothing of red over the rest; a source rectangle is
// stretched; what the function does not offer is refused and draws nothing.
TEST(Blends, ConstantAlphaMixesTheSourceIn) {
  // A sheet of 6 by 4 gives each blend its own area: the upper left for half, the lower right for
  // none and full, and (3, 0) for the refused calls.
  Sheet dest(6, 4);
  {
    HBRUSH white = CreateSolidBrush(kWhite);
    HGDIOBJ kept = SelectObject(dest.dc, white);
    Rectangle(dest.dc, 0, 0, 6, 4);  // white pen and brush: all white
    SelectObject(dest.dc, kept);
    DeleteObject(white);
  }
  // A single black pixel as the source. Stretched over 3 by 2 it has to reach all six pixels, not
  // just the first.
  HDC black = CreateImageDC(1, 1);
  // The third number in the braces is the constant alpha, from 0 to 255; the fourth asks for alpha
  // in each pixel. With 128, white keeps 255 * (255 - 128) / 255 = 127, and the checks allow 1
  // either way for rounding.
  ASSERT_TRUE(AlphaBlend(dest.dc, 0, 0, 3, 2, black, 0, 0, 1, 1, {AC_SRC_OVER, 0, 128, 0}));
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 2; ++y) {
      const COLORREF c = GetPixel(dest.dc, x, y);
      EXPECT_NEAR(GetRValue(c), 127, 1) << x << ", " << y;
      // The channels must be exactly equal even though their value has some leeway, so the gray
      // has no tint.
      EXPECT_EQ(GetRValue(c), GetGValue(c));
      EXPECT_EQ(GetRValue(c), GetBValue(c));
    }
  }
  // The nearest pixels to the right of the blended area and below it, which catch an area one too
  // wide or too high.
  EXPECT_EQ(GetPixel(dest.dc, 3, 0), kWhite);
  EXPECT_EQ(GetPixel(dest.dc, 0, 2), kWhite);
  // An alpha of 0 changes nothing but still counts as success, unlike the refusals below.
  EXPECT_TRUE(AlphaBlend(dest.dc, 3, 2, 3, 2, black, 0, 0, 1, 1, {AC_SRC_OVER, 0, 0, 0}));
  EXPECT_EQ(GetPixel(dest.dc, 4, 3), kWhite);
  // At 255 nothing of the destination is left, so the result is exact and needs no tolerance.
  EXPECT_TRUE(AlphaBlend(dest.dc, 5, 3, 1, 1, black, 0, 0, 1, 1, {AC_SRC_OVER, 0, 255, 0}));
  EXPECT_EQ(GetPixel(dest.dc, 5, 3), RGB(0, 0, 0));
  // Three refusals: a source rectangle wider than the one-pixel source, a negative width, where
  // StretchDIBits would mirror, and alpha in each pixel. All three aim at (3, 0) with full alpha,
  // so any drawing would turn it black.
  EXPECT_FALSE(AlphaBlend(dest.dc, 3, 0, 1, 1, black, 0, 0, 2, 1, {AC_SRC_OVER, 0, 255, 0}));
  EXPECT_FALSE(AlphaBlend(dest.dc, 3, 0, -1, 1, black, 0, 0, 1, 1, {AC_SRC_OVER, 0, 255, 0}));
  EXPECT_FALSE(AlphaBlend(dest.dc, 3, 0, 1, 1, black, 0, 0, 1, 1, {AC_SRC_OVER, 0, 255, 1}));
  EXPECT_EQ(GetPixel(dest.dc, 3, 0), kWhite);
  DeleteDC(black);
}

}  // namespace
