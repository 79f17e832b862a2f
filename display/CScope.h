#pragma once
// The one scope object: the modem's address and the user's caption, the samples of the
// current frame, the axes and grid, the internet handles, the plot geometry of the last
// drawing, the printer record, the EVM figures and the palette. Its members are defined where
// their subject lives: construction, frame decoding and the FTP session in link/ (no window
// system, so the command-line tools have it without Qt), screen drawing and printing here in
// display/.
#include <cstdint>
#include <functional>

#include "foundation/CDblArray.h"
#include "foundation/CStr.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/Internet.h"
#include "platform/Window.h"

extern CStr CommandLineAddress;

class CScope {
 public:
  explicit CScope(HWND window);
  ~CScope();
  CScope(const CScope&) = delete;
  CScope& operator=(const CScope&) = delete;

  void SetCaption(const char* text);
  BOOL GetTextSize(HDC dc, const char* text, SIZE* size);

  // Frame decoding and statistics.
  void DecodeFrame(const unsigned char* bytes, int length);
  void EnableStats();

  // The FTP session with the modem.
  int Connect();
  void Disconnect();
  int FetchFrame();

  // Screen drawing.
  void Refresh(HWND window);
  void Draw(HWND window);
  void DrawSample(HDC dc, int index);
  static int MapToPixel(double value, double lo, double hi, int pixLo, int pixHi);

  // Printing.
  void PrinterSetup(HWND window);
  void PrintPlot(HWND window);
  void DrawPrintPage();

  CStr address;
  CStr caption;
  CDblArray iSamples;
  CDblArray qSamples;
  std::int32_t clientWidth;
  std::int32_t clientHeight;
  std::int32_t pollPeriodMs;
  double xMin;
  double xMax;
  double xGridLines;
  double yMin;
  double yMax;
  double yGridLines;
  double xFullScale;
  HINTERNET hSession;
  HINTERNET hConnection;
  std::int32_t connected;
  std::int32_t xAxisX1;
  std::int32_t xAxisY1;
  std::int32_t xAxisX2;
  std::int32_t xAxisY2;
  std::int32_t yAxisX1;
  std::int32_t yAxisY1;
  std::int32_t yAxisX2;
  std::int32_t yAxisY2;
  std::int32_t markerWidth;
  std::int32_t markerHeight;
  PRINTDLGA* printDlg;
  std::int32_t printWidth;
  std::int32_t printHeight;
  std::int32_t hasPlot;
  double evmDb;
  double evmAvgDb;
  double evmMinDb;
  double evmMaxDb;
  std::uint8_t statsEnabled;
  std::int32_t formatCode;
  HPEN pens[6];
  HBRUSH brushes[6];

  // Where the plot lies when added views share the client area with it: given the client size
  // and the title band's height, the plot's rectangle (I from its left to its right edge, Q
  // from its bottom up to its top). Unset, the plot fills the client area under the band.
  std::function<RECT(int clientWidth, int clientHeight, int titleHeight)> plotLayout;
  // Set while the axes show part of their range (zoomed in): the markers are clipped to the
  // plot, so that samples off it stay off the band, the caption and the pieces beside it.
  bool clipSamplesToPlot = false;

  // Palette indexes.
  enum { kWhite = 0, kBlack = 1, kGreen = 2, kBlue = 3, kRed = 4, kGray = 5 };

 private:
  // Screen drawing helpers (display/ScopeDraw.cpp) may be declared below this line.
  void DrawInto(HDC dc, const RECT& client);
  int MeasureMarkers(HDC dc);
  void SetPlotGeometry(int titleHeight);
  void DrawFrame(HDC dc);
  void DrawGrid(HDC dc);
  void SelectColour(HDC dc, int pen, int brush);
  void DrawCentredText(HDC dc, const char* text, bool atBottom, COLORREF textColour,
                       COLORREF background);
  // Printing helpers (display/ScopePrint.cpp; the release of the record in link/).
  bool RequestPrinter(HWND window, DWORD flags);
  void ReadPageSize();
  void ReleasePrintRecord();
  void DrawPrintMarkers(HDC dc, const struct PrintLayout& layout);
};
