// The scope as it is made: its start values, the address taken from the command line, the
// palette, the caption, and a main window told to close when no internet session can be had.
#include <gtest/gtest.h>

#include <vector>

#include "PlotWindow.h"
#include "platform/Internet.h"

namespace {

TEST(ScopeObject, StartsWithTheFixedAxesAndNothingElse) {
  CommandLineAddress = "";
  PlotWindow plot(200, 100);
  const CScope scope(plot.window);
  EXPECT_EQ(scope.address.length, 0);
  EXPECT_EQ(scope.caption.length, 0);
  EXPECT_EQ(scope.iSamples.GetCount(), 0);
  EXPECT_EQ(scope.qSamples.GetCount(), 0);
  EXPECT_EQ(scope.clientWidth, 0);
  EXPECT_EQ(scope.clientHeight, 0);
  EXPECT_EQ(scope.pollPeriodMs, 1000);
  EXPECT_EQ(scope.xMin, 0.0);
  EXPECT_EQ(scope.xMax, 255.0);
  EXPECT_EQ(scope.xFullScale, 255.0);
  EXPECT_EQ(scope.xGridLines, 5.0);
  EXPECT_EQ(scope.yMin, 0.0);
  EXPECT_EQ(scope.yMax, 255.0);
  EXPECT_EQ(scope.yGridLines, 5.0);
  EXPECT_NE(scope.hSession, kNoHandle);
  EXPECT_EQ(scope.hConnection, kNoHandle);
  EXPECT_EQ(scope.connected, 0);
  const int geometry[] = {scope.xAxisX1, scope.xAxisY1, scope.xAxisX2, scope.xAxisY2,
                          scope.yAxisX1, scope.yAxisY1, scope.yAxisX2, scope.yAxisY2};
  for (int value : geometry) EXPECT_EQ(value, 0);
  EXPECT_EQ(scope.printDlg, nullptr);
  EXPECT_EQ(scope.printWidth, 0);
  EXPECT_EQ(scope.printHeight, 0);
  EXPECT_EQ(scope.hasPlot, 0);
  EXPECT_EQ(scope.statsEnabled, 0);
  EXPECT_EQ(scope.formatCode, 0);
  const double figures[] = {scope.evmDb, scope.evmMinDb, scope.evmMaxDb, scope.evmAvgDb};
  for (double value : figures) EXPECT_EQ(value, 0.0);
}

// The scope keeps a copy: the command line's text may change afterwards.
TEST(ScopeObject, TakesACopyOfTheCommandLineAddress) {
  CommandLineAddress = "10.0.0.5";
  PlotWindow plot(200, 100);
  const CScope scope(plot.window);
  CommandLineAddress = "";
  EXPECT_STREQ(scope.address.buffer, "10.0.0.5");
  EXPECT_STREQ(plot.scope->address.buffer, "10.0.0.5");
}

// Each entry's pen outlines and its brush fills in the entry's colour.
TEST(ScopeObject, ThePaletteHasTheSixColoursInIndexOrder) {
  PlotWindow plot(200, 100);
  const COLORREF expected[6] = {RGB(255, 255, 255), RGB(0, 0, 0),   RGB(0, 200, 0),
                                RGB(0, 0, 255),     RGB(255, 0, 0), RGB(160, 160, 160)};
  for (int k = 0; k < 6; ++k) {
    HDC dc = CreateImageDC(4, 4);
    ASSERT_NE(dc, nullptr);
    SelectObject(dc, plot.scope->brushes[k]);
    Rectangle(dc, 0, 0, 4, 4);
    EXPECT_EQ(GetPixel(dc, 1, 1), expected[k]) << "brush " << k;
    SelectObject(dc, plot.scope->pens[k]);
    Rectangle(dc, 0, 0, 4, 4);
    EXPECT_EQ(GetPixel(dc, 0, 0), expected[k]) << "pen " << k;
    DeleteDC(dc);
  }
}

TEST(ScopeObject, SetCaptionCopiesEvenItsOwnText) {
  PlotWindow plot(200, 100);
  CScope& scope = *plot.scope;
  scope.SetCaption("Rack 4, modem 2");
  scope.SetCaption(scope.caption.buffer);
  EXPECT_STREQ(scope.caption.buffer, "Rack 4, modem 2");
  EXPECT_EQ(scope.caption.length, 15);
  scope.SetCaption("");
  EXPECT_STREQ(scope.caption.buffer, "");
  EXPECT_EQ(scope.caption.length, 0);
}

int closesReceived = 0;

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++closesReceived;
    return 0;  // kept open, so that the test can look on
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// With every session handle taken, the scope is still made, without a session, and the
// window it was made for has been told to close by the time the constructor returns.
TEST(ScopeObject, WithoutASessionTheWindowIsToldToClose) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = CountingProc;
  windowClass.hInstance = GetModuleInstance();
  windowClass.lpszClassName = "ScopeObjectClose";
  RegisterClassExA(&windowClass);
  HWND window =
      CreateWindowExA(0, "ScopeObjectClose", "close", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 200, 100, nullptr, nullptr, GetModuleInstance(), nullptr);
  ASSERT_NE(window, nullptr);
  std::vector<HINTERNET> taken;
  for (int k = 0; k < 1000; ++k) {
    const HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == kNoHandle) break;
    taken.push_back(session);
  }
  closesReceived = 0;
  {
    const CScope scope(window);
    EXPECT_EQ(closesReceived, 1);
    EXPECT_EQ(scope.hSession, kNoHandle);
  }
  for (HINTERNET session : taken) InternetCloseHandle(session);
  EXPECT_EQ(closesReceived, 1);
  DestroyWindow(window);
}

}  // namespace
