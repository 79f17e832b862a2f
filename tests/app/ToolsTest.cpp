// The analyser's tools in the window, with real mouse and key events: a click picks the sample
// under the pointer and Escape lets it go, the wheel zooms about the pointer, a drag pans,
// Home and View > Reset Zoom show the whole range; the new View items are remembered; a held
// frame is what the tools draw again while fetching goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "AppWindow.h"
#include "ModemSim.h"
#include "foundation/CRegistry.h"
#include "view/PlotMapping.h"
#include "view/PlotMarks.h"

namespace {

constexpr COLORREF kGray = RGB(160, 160, 160);

std::string DataFile(const char* name) {
  std::ifstream file(std::string(SAVRO_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

int CountColour(HWND window, COLORREF colour, const RECT& area) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x)
      count += plat::test::WindowPixel(window, x, y) == colour;
  }
  return count;
}

class Tools : public AppWindowTest {
 protected:
  // A replay of a 16QAM and a QPSK frame, held at the first.
  void OpenHeld(int width = 640, int height = 480) {
    dir.Write("frame-000001.bin", DataFile("rdx-7310-16qam.bin"));
    dir.Write("frame-000002.bin", DataFile("rdx-7310-qpsk.bin"));
    ASSERT_NE(Open("", width, height), nullptr);
    ASSERT_TRUE(WaitFor([&] { return plat::test::WindowActive(window); }));
    Scope().pollPeriodMs = 20;
    MainApp->StartReplay(window, dir.path);
    ASSERT_TRUE(WaitFor([&] { return Position() == 0; }));
    plat::test::PressWindowKey(window, VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Checked(IDM_VIEW_HOLD); }));
  }
  static int Position() { return MainApp->recording ? MainApp->recording->position : -2; }
  PlotMapping Plot() const { return PlotMapping::Of(Scope()); }
  // Sample k's pixel in the plot as drawn.
  POINT SamplePixel(int k) const {
    const PlotMapping plot = Plot();
    return POINT{plot.X(MainApp->book.shownI[static_cast<std::size_t>(k)]),
                 plot.Y(MainApp->book.shownQ[static_cast<std::size_t>(k)])};
  }
  double ValueAtX(int x) const {
    const PlotMapping p = Plot();
    return p.xMin + (x - p.left) * (p.xMax - p.xMin) / (p.right - p.left);
  }
  double ValueAtY(int y) const {
    const PlotMapping p = Plot();
    return p.yMin + (y - p.bottom) * (p.yMax - p.yMin) / (p.top - p.bottom);
  }
  // The plot's pixels under the band: where the readout box lies without the panel.
  RECT PlotArea() const {
    const RECT area = Plot().Area();
    return RECT{area.left, area.top, area.right, area.bottom};
  }
};

// A click on a marker picks that sample: its sight and, without the panel, its readout in a
// box at the plot's top left (gray labels, which the plot has nowhere else); Escape lets it
// go and the picture is the one before; a click on no sample picks none.
TEST_F(Tools, AClickPicksTheSampleUnderItUntilEscape) {
  OpenHeld();
  const std::vector<COLORREF> before = Picture(window);
  EXPECT_EQ(CountColour(window, kGray, PlotArea()), 0);
  const POINT at = SamplePixel(100);
  plat::test::ClickAt(window, at.x, at.y);
  ASSERT_TRUE(WaitFor([&] { return MainApp->picked >= 0; }));
  const POINT picked = SamplePixel(MainApp->picked);
  EXPECT_EQ(picked.x, at.x);
  EXPECT_EQ(picked.y, at.y);
  EXPECT_GT(CountColour(window, kGray, PlotArea()), 50);
  EXPECT_NE(Picture(window), before);
  plat::test::PressWindowKey(window, VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return MainApp->picked < 0; }));
  EXPECT_EQ(Picture(window), before);

  plat::test::ClickAt(window, at.x, at.y);
  ASSERT_TRUE(WaitFor([&] { return MainApp->picked >= 0; }));
  // The centre of a 16QAM plot has no sample near it: a click there lets go.
  const PlotMapping plot = Plot();
  plat::test::ClickAt(window, plot.X(128), plot.Y(128));
  ASSERT_TRUE(WaitFor([&] { return MainApp->picked < 0; }));
  EXPECT_EQ(Picture(window), before);
  Command(IDM_STOP);
}

// With the panel on, the readout is in the panel, not over the plot; the picked sample stays
// picked while frames change (by its index).
TEST_F(Tools, WithThePanelTheReadoutIsInThePanel) {
  OpenHeld();
  Command(IDM_VIEW_MEASUREMENTS);
  const RECT panel{Scope().xAxisX2 + 1, Scope().yAxisY1, Scope().clientWidth, Scope().clientHeight};
  const std::vector<COLORREF> before = Picture(window);
  const POINT at = SamplePixel(7);
  plat::test::ClickAt(window, at.x, at.y);
  ASSERT_TRUE(WaitFor([&] { return MainApp->picked >= 0; }));
  EXPECT_EQ(CountColour(window, kGray, PlotArea()), 0);
  EXPECT_NE(Picture(window), before);
  const int picked = MainApp->picked;
  EXPECT_GT(CountColour(window, kGray, panel), 0);
  plat::test::PressWindowKey(window, VK_RIGHT);
  ASSERT_TRUE(WaitFor([&] { return Position() == 1; }));
  EXPECT_EQ(MainApp->picked, picked);
  Command(IDM_STOP);
}

// A notch of the wheel shows four fifths of the range about the pointer; the value under it
// stays; markers off the plot stay off the band; far in, the span stops at 4; back out, the
// range is whole again, exactly. Home shows the whole range; then, replaying, goes to the first
// frame.
TEST_F(Tools, TheWheelZoomsAboutThePointerAndHomeReturns) {
  OpenHeld();
  plat::test::PressWindowKey(window, VK_RIGHT);
  ASSERT_TRUE(WaitFor([&] { return Position() == 1; }));
  const PlotMapping full = Plot();
  const int x = full.X(64), y = full.Y(192);
  const double valueI = ValueAtX(x), valueQ = ValueAtY(y);
  plat::test::TurnWheel(window, x, y, WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return !MainApp->range.Full(); }));
  EXPECT_NEAR(Scope().xMax - Scope().xMin, 0.8 * 255, 1e-9);
  EXPECT_NEAR(Scope().yMax - Scope().yMin, 0.8 * 255, 1e-9);
  EXPECT_NEAR(ValueAtX(x), valueI, 1.0);
  EXPECT_NEAR(ValueAtY(y), valueQ, 1.0);
  for (int k = 0; k < 30; ++k) plat::test::TurnWheel(window, x, y, WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return Scope().xMax - Scope().xMin < 4.0 + 1e-9; }));
  EXPECT_NEAR(ValueAtX(x), valueI, 1.0);
  // Only the band's own gray and black: no marker over it.
  RECT band{0, 0, Scope().clientWidth, Scope().yAxisY1};
  EXPECT_EQ(CountColour(window, kGray, band) + CountColour(window, RGB(0, 0, 0), band),
            band.right * band.bottom);
  plat::test::TurnWheel(window, x, y, -40 * WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return MainApp->range.Full(); }));
  EXPECT_EQ(Scope().xMin, 0.0);
  EXPECT_EQ(Scope().xMax, 255.0);
  EXPECT_EQ(Scope().yMax, 255.0);

  plat::test::TurnWheel(window, x, y, 3 * WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return !MainApp->range.Full(); }));
  plat::test::PressWindowKey(window, VK_HOME);
  ASSERT_TRUE(WaitFor([&] { return MainApp->range.Full(); }));
  EXPECT_EQ(Position(), 1);  // the zoom went, the frame stayed
  plat::test::PressWindowKey(window, VK_HOME);
  ASSERT_TRUE(WaitFor([&] { return Position() == 0; }));

  plat::test::TurnWheel(window, x, y, WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return !MainApp->range.Full(); }));
  Command(IDM_VIEW_RESET_ZOOM);
  EXPECT_TRUE(MainApp->range.Full());
  EXPECT_EQ(Scope().xMax, 255.0);
  Command(IDM_STOP);
}

// Zoomed in, a drag moves the range with the pointer (what was under it stays under it) and
// picks nothing; at the whole range a drag changes nothing.
TEST_F(Tools, ADragPansTheZoomedPlot) {
  OpenHeld();
  const std::vector<COLORREF> before = Picture(window);
  const PlotMapping full = Plot();
  const int cx = (full.left + full.right) / 2, cy = (full.top + full.bottom) / 2;
  plat::test::DragMouse(window, cx, cy, cx + 40, cy + 30);
  plat::test::PumpMessages(50);
  EXPECT_TRUE(MainApp->range.Full());
  EXPECT_LT(MainApp->picked, 0);
  EXPECT_EQ(Picture(window), before);

  for (int k = 0; k < 4; ++k) plat::test::TurnWheel(window, cx, cy, WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return Scope().xMax - Scope().xMin < 0.5 * 255; }));
  const double i0 = ValueAtX(cx), q0 = ValueAtY(cy);
  plat::test::DragMouse(window, cx, cy, cx + 40, cy + 30, 8);
  ASSERT_TRUE(WaitFor([&] { return std::fabs(ValueAtX(cx + 40) - i0) < 1.0; }));
  EXPECT_NEAR(ValueAtX(cx + 40), i0, 1.0);
  EXPECT_NEAR(ValueAtY(cy + 30), q0, 1.0);
  EXPECT_LT(MainApp->picked, 0);
  Command(IDM_STOP);
}

long long StoredDword(const char* name) {
  try {
    CRegistry settings(0, kSettingsKey);
    return settings.GetDword(name);
  } catch (...) {
    return -1;
  }
}

// Axis Labels and Peak Marker are remembered like the other items; the marker's diamond shows
// while it is on, and the labels take a column left of the plot.
TEST_F(Tools, TheNewItemsAreRememberedAndShowWhileOn) {
  OpenHeld();
  EXPECT_EQ(StoredDword("ViewAxisLabels"), -1);
  EXPECT_EQ(StoredDword("ViewPeakMarker"), -1);
  EXPECT_EQ(CountColour(window, kPeakMarkColour, PlotArea()), 0);
  Command(IDM_VIEW_PEAK_MARKER);
  EXPECT_TRUE(Checked(IDM_VIEW_PEAK_MARKER));
  EXPECT_EQ(StoredDword("ViewPeakMarker"), 1);
  EXPECT_GT(CountColour(window, kPeakMarkColour, PlotArea()), 10);
  Command(IDM_VIEW_AXIS_LABELS);
  EXPECT_EQ(StoredDword("ViewAxisLabels"), 1);
  EXPECT_GT(Scope().xAxisX1, 20);
  EXPECT_GT(CountColour(window, kGray, RECT{0, Scope().yAxisY1, Scope().xAxisX1, Scope().yAxisY2}),
            20);
  Command(IDM_STOP);
  DestroyWindow(window);
  int exitCode = 0;
  plat::test::TakeQuit(&exitCode);
  ASSERT_NE(Open(""), nullptr);
  EXPECT_TRUE(Checked(IDM_VIEW_PEAK_MARKER));
  EXPECT_TRUE(Checked(IDM_VIEW_AXIS_LABELS));
  Command(IDM_VIEW_PEAK_MARKER);
  EXPECT_EQ(StoredDword("ViewPeakMarker"), 0);
}

// Held while fetching goes on, the tools (and an item switched on or off) draw the held frame
// again with the band it had, and the latest frame stays in the scope for the statistics and
// the next release.
TEST_F(Tools, WhileHeldTheToolsDrawTheHeldFrame) {
  ModemSim sim({"--modulation", "16QAM", "--snr", "18"});
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  Command(IDM_VIEW_HOLD);
  const std::vector<COLORREF> held = Picture(window);
  const long fetched = MainApp->book.fetched;
  ASSERT_TRUE(WaitFor([&] { return MainApp->book.fetched >= fetched + 2; }));
  const double latestEvm = Scope().evmDb;
  const double firstLatest = Scope().iSamples.At(0);
  const PlotMapping plot = Plot();
  const int x = (plot.left + plot.right) / 2, y = (plot.top + plot.bottom) / 2;
  plat::test::TurnWheel(window, x, y, WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return !MainApp->range.Full(); }));
  EXPECT_NE(Picture(window), held);
  plat::test::TurnWheel(window, x, y, -WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return MainApp->range.Full(); }));
  EXPECT_EQ(Picture(window), held);
  // An item switched on or off shows at once, over the held frame.
  Command(IDM_VIEW_PEAK_MARKER);
  EXPECT_GT(CountColour(window, kPeakMarkColour, PlotArea()), 10);
  Command(IDM_VIEW_PEAK_MARKER);
  EXPECT_EQ(Picture(window), held);
  EXPECT_EQ(Scope().evmDb, latestEvm);
  EXPECT_EQ(Scope().iSamples.At(0), firstLatest);
  EXPECT_EQ(Scope().iSamples.GetCount(), 1024);
  Command(IDM_STOP);
}

// Without a frame on the screen the mouse changes nothing.
TEST_F(Tools, WithoutAFrameTheMouseDoesNothing) {
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(WaitFor([&] { return plat::test::WindowActive(window); }));
  plat::test::TurnWheel(window, 100, 100, WHEEL_DELTA);
  plat::test::ClickAt(window, 100, 100);
  plat::test::DragMouse(window, 100, 100, 150, 150);
  plat::test::PumpMessages(50);
  EXPECT_TRUE(MainApp->range.Full());
  EXPECT_LT(MainApp->picked, 0);
  EXPECT_TRUE(ShowsBlack());
}

}  // namespace
