// Printing the constellation of the last frame on one page: the printer set-up, the print
// command and the page itself. The print record is kept from one print to the next.
#include <cstring>

#include "display/CScope.h"
#include "display/PrintLayout.h"

namespace {

constexpr DWORD kSetupFlags = PD_PRINTSETUP | PD_RETURNDC;
// PD_RETURNDEFAULT yields the default printer's device context without showing a dialog.
constexpr DWORD kDefaultPrinterFlags = PD_PRINTSETUP | PD_RETURNDC | PD_RETURNDEFAULT;
constexpr int kDocInfoSize = 20;

// The drawing objects of one page, made for one call and deleted at its end.
struct PageObjects {
  HPEN blackPen = CreatePen(PS_SOLID, 1, PALETTERGB(0, 0, 0));
  HPEN redPen = CreatePen(PS_SOLID, 1, PALETTERGB(255, 0, 0));
  HBRUSH whiteBrush = CreateSolidBrush(PALETTERGB(255, 255, 255));
  HBRUSH redBrush = CreateSolidBrush(PALETTERGB(255, 0, 0));

  PageObjects() = default;
  // A copy would delete the same GDI handles a second time.
  PageObjects(const PageObjects&) = delete;
  PageObjects& operator=(const PageObjects&) = delete;
  ~PageObjects() {
    DeleteObject(blackPen);
    DeleteObject(redPen);
    DeleteObject(whiteBrush);
    DeleteObject(redBrush);
  }
};

}  // namespace

// For a 5100 x 6600 page with both texts 101 high and "x" 50 wide: margin 127 (from 127.5),
// titleHeight 151, markers 12 x 12, so the frame spans 139 to 4973 across and 151 to 6437 down.
PrintLayout MakePrintLayout(int width, int height, SIZE plotText, SIZE xText) {
  PrintLayout layout{};
  layout.margin = static_cast<int>(static_cast<double>(width) * 0.05 * 0.5);
  layout.titleHeight = static_cast<int>(static_cast<double>(plotText.cy) * 1.5);
  layout.markerW = xText.cx / 4;
  layout.markerH = xText.cy / 8;
  layout.plotLeft = layout.margin + layout.markerW;
  layout.plotRight = width - layout.margin;
  layout.plotTop = layout.titleHeight;
  layout.plotBottom = height - layout.titleHeight - layout.markerH;
  return layout;
}

POINT PrintTitlePosition(int width, SIZE titleText) {
  return POINT{width / 2 - titleText.cx / 2, titleText.cy / 4};
}

RECT PrintMarker(const PrintLayout& layout, int x, int y) {
  return RECT{x - layout.markerW / 2, y + layout.markerH / 2, x + layout.markerW / 2,
              y - layout.markerH / 2};
}

// The old record goes first because RequestPrinter overwrites the pointer.
void CScope::PrinterSetup(HWND window) {
  if (printDlg) ReleasePrintRecord();
  if (RequestPrinter(window, kSetupFlags)) ReadPageSize();
}

void CScope::PrintPlot(HWND window) {
  // hasPlot is set once DrawInto has had samples to draw; while connected is nonzero the command
  // does nothing.
  if (hasPlot == 0 || connected != 0) return;
  if (!printDlg) {
    if (!RequestPrinter(window, kDefaultPrinterFlags)) {
      MessageBoxA(window, "Could not find the default printer.", "Print",
                  MB_OK | MB_ICONINFORMATION);
      return;
    }
    // A kept record skips this and reuses the page size read when it was obtained.
    ReadPageSize();
  }
  const HDC dc = printDlg->hDC;
  DOCINFOA info{};
  info.cbSize = kDocInfoSize;
  info.lpszDocName = "Plot";
  StartDocA(dc, &info);
  StartPage(dc);
  // In MM_TEXT one logical unit is one device pixel, the unit ReadPageSize measures in.
  SetMapMode(dc, MM_TEXT);
  DrawPrintPage();
  EndPage(dc);
  EndDoc(dc);
}

void CScope::DrawPrintPage() {
  const HDC dc = printDlg->hDC;
  // Destroyed on return, after the old pen and brush are selected back; GDI objects should not be
  // deleted while selected.
  const PageObjects objects;
  const HGDIOBJ oldPen = SelectObject(dc, objects.blackPen);
  const HGDIOBJ oldBrush = SelectObject(dc, objects.whiteBrush);
  SetTextColor(dc, PALETTERGB(0, 0, 0));

  // "Plot" is only measured, not printed: its height sets the band above the frame, while the
  // title shown is the address.
  SIZE plotText{};
  GetTextSize(dc, "Plot", &plotText);
  if (address.length > 0) {
    SIZE titleText{};
    GetTextSize(dc, address.buffer, &titleText);
    const POINT title = PrintTitlePosition(printWidth, titleText);
    TextOutA(dc, title.x, title.y, address.buffer, address.length);
  }
  SIZE xText{};
  GetTextSize(dc, "x", &xText);
  const PrintLayout layout = MakePrintLayout(printWidth, printHeight, plotText, xText);

  SelectObject(dc, objects.blackPen);
  SelectObject(dc, objects.whiteBrush);
  Rectangle(dc, layout.plotLeft, layout.plotTop, layout.plotRight, layout.plotBottom);
  // Markers of samples beyond the axis limits map outside the frame and are cut off here.
  const HRGN clip =
      CreateRectRgn(layout.plotLeft, layout.plotTop, layout.plotRight, layout.plotBottom);
  SelectClipRgn(dc, clip);
  SelectObject(dc, objects.redPen);
  SelectObject(dc, objects.redBrush);
  DrawPrintMarkers(dc, layout);

  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // The device context outlives this page in the kept record, so the clip is removed.
  // SelectClipRgn works on a copy, which leaves the region itself to be deleted.
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

void CScope::DrawPrintMarkers(HDC dc, const PrintLayout& layout) {
  const std::int32_t count = iSamples.GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    if (qSamples.GetCount() == 0) continue;
    const int x = MapToPixel(iSamples.At(i), xMin, xMax, layout.plotLeft, layout.plotRight);
    // Pixel rows grow downwards, so plotBottom stands for yMin: with limits -1 and 1 and rows 6437
    // to 151, a value of 0 lands on 3294.
    const int y = MapToPixel(qSamples.At(i), yMin, yMax, layout.plotBottom, layout.plotTop);
    const RECT marker = PrintMarker(layout, x, y);
    Rectangle(dc, marker.left, marker.top, marker.right, marker.bottom);
  }
}

// A record whose dialog fails is released at once, so the next print asks again.
bool CScope::RequestPrinter(HWND window, DWORD flags) {
  printDlg = new PRINTDLGA{};
  printDlg->lStructSize = kPrintDlgSize;
  printDlg->hwndOwner = window;
  printDlg->Flags = flags;
  printDlg->hInstance = nullptr;
  // Success also needs a device context, since measuring and drawing both use hDC.
  if (PrintDlgA(printDlg) && printDlg->hDC) return true;
  ReleasePrintRecord();
  return false;
}

void CScope::ReadPageSize() {
  printWidth = GetDeviceCaps(printDlg->hDC, HORZRES);
  printHeight = GetDeviceCaps(printDlg->hDC, VERTRES);
}
