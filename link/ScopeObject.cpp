// Construction and destruction of the scope, its caption and the release of its printer
// record: nothing here needs a window system, so the command-line tools have the scope
// (its session and decoding) without Qt.
#include "display/CScope.h"

#include <cstdlib>
#include <cstring>

#include "link/LinkSettings.h"

// The address given on the command line; start-up fills it before the window is made.
CStr CommandLineAddress;

namespace {

const COLORREF kPalette[6] = {
    PALETTERGB(255, 255, 255),  // white
    PALETTERGB(0, 0, 0),        // black
    PALETTERGB(0, 200, 0),      // green
    PALETTERGB(0, 0, 255),      // blue
    PALETTERGB(255, 0, 0),      // red
    PALETTERGB(160, 160, 160),  // gray
};

}  // namespace

CScope::CScope(HWND window)
    : address(),
      caption(),
      iSamples(),
      qSamples(),
      clientWidth(0),
      clientHeight(0),
      pollPeriodMs(1000),
      xMin(0.0),
      xMax(255.0),
      xGridLines(5.0),
      yMin(0.0),
      yMax(255.0),
      yGridLines(5.0),
      xFullScale(255.0),
      hSession(kNoHandle),
      hConnection(kNoHandle),
      connected(0),
      xAxisX1(0),
      xAxisY1(0),
      xAxisX2(0),
      xAxisY2(0),
      yAxisX1(0),
      yAxisY1(0),
      yAxisX2(0),
      yAxisY2(0),
      markerWidth(0),
      markerHeight(0),
      printDlg(nullptr),
      printWidth(0),
      printHeight(0),
      hasPlot(0),
      evmDb(0.0),
      evmAvgDb(0.0),
      evmMinDb(0.0),
      evmMaxDb(0.0),
      statsEnabled(0),
      formatCode(0),
      pens{},
      brushes{} {
  address = CommandLineAddress;
  for (int k = 0; k < 6; ++k) pens[k] = CreatePen(PS_SOLID, 0, kPalette[k]);
  for (int k = 0; k < 6; ++k) brushes[k] = CreateSolidBrush(kPalette[k]);

  hSession = InternetOpenA("Savro", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (hSession == kNoHandle) {
    SendMessageA(window, WM_CLOSE, 0, 0);
  } else {
    ApplyLinkSettings(hSession);
  }
}

CScope::~CScope() {
  Disconnect();
  ReleasePrintRecord();
  for (HPEN pen : pens) DeleteObject(pen);
  for (HBRUSH brush : brushes) DeleteObject(brush);
  if (hSession != kNoHandle) {
    InternetCloseHandle(hSession);
    hSession = kNoHandle;
  }
}

void CScope::SetCaption(const char* text) {
  CStr copy(text);
  caption = copy;
}

void CScope::ReleasePrintRecord() {
  if (!printDlg) return;
  if (printDlg->hDevMode) GlobalFree(printDlg->hDevMode);
  if (printDlg->hDevNames) GlobalFree(printDlg->hDevNames);
  if (printDlg->hDC) DeleteDC(printDlg->hDC);
  delete printDlg;
  printDlg = nullptr;
}
