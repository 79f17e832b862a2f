// Screen drawing of the scope: the black client area, the gray title band with the model,
// modulation and EVM, the white frame and grid, one white marker per sample and the green
// caption at the bottom. Everything is drawn straight into the device context it is given;
// a window's device context paints the window's retained image.
#include <cstdio>
#include <cstring>

#include "display/CScope.h"
#include "display/TitleLine.h"

namespace {

// The text buffer the title line and the caption are composed in.
constexpr int kTextBufferBytes = 1024;
// The text whose height is the title band's: the display name of model 0.
constexpr char kTitleProbe[] = "RDX-7310";

constexpr COLORREF kTitleText = PALETTERGB(0, 0, 0);
constexpr COLORREF kTitleBackground = PALETTERGB(160, 160, 160);
constexpr COLORREF kCaptionText = PALETTERGB(0, 200, 0);
constexpr COLORREF kCaptionBackground = PALETTERGB(0, 0, 0);

void DrawLine(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

void CScope::Refresh(HWND window) {
  if (connected != 0) Draw(window);
}

void CScope::Draw(HWND window) {
  HDC dc = GetDC(window);
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  DrawInto(dc, client);
  ReleaseDC(window, dc);
}

int CScope::MapToPixel(double value, double lo, double hi, int pixLo, int pixHi) {
  return static_cast<int>(pixLo + (pixHi - pixLo) * (value - lo) / (hi - lo));
}

void CScope::DrawSample(HDC dc, int index) {
  if (index >= iSamples.GetCount() || qSamples.GetCount() == 0) return;
  const int x = MapToPixel(iSamples.At(index), xMin, xMax, xAxisX1, xAxisX2);
  const int y = MapToPixel(qSamples.At(index), yMin, yMax, yAxisY2, yAxisY1);
  const int halfW = markerWidth / 2;
  const int halfH = markerHeight / 2;
  Rectangle(dc, x - halfW, y + halfH, x + halfW, y - halfH);
}

void CScope::DrawInto(HDC dc, const RECT& client) {
  HGDIOBJ keptPen = SelectObject(dc, pens[kBlack]);
  HGDIOBJ keptBrush = SelectObject(dc, brushes[kBlack]);
  if (iSamples.GetCount() == 0) {
    SelectObject(dc, keptPen);
    SelectObject(dc, keptBrush);
    return;
  }
  hasPlot = 1;
  const int titleHeight = MeasureMarkers(dc);

  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  HRGN clip = CreateRectRgn(client.left, client.top, client.right, client.bottom);
  SelectClipRgn(dc, clip);

  SelectColour(dc, kGray, kGray);
  Rectangle(dc, 0, 0, clientWidth, titleHeight);

  SelectColour(dc, kWhite, kWhite);
  SetPlotGeometry(titleHeight);
  DrawFrame(dc);
  DrawGrid(dc);

  SelectColour(dc, kBlack, kGray);
  if (address.length > 0) {
    char text[kTextBufferBytes];
    ComposeTitleLine(text, sizeof text, formatCode, statsEnabled,
                     EvmFigures{evmDb, evmMinDb, evmMaxDb, evmAvgDb});
    DrawCentredText(dc, text, false, kTitleText, kTitleBackground);
  }

  SelectColour(dc, kWhite, kWhite);
  if (clipSamplesToPlot) {
    HRGN plotClip = CreateRectRgn(xAxisX1, yAxisY1, xAxisX2 + 1, yAxisY2 + 1);
    SelectClipRgn(dc, plotClip);
    DeleteObject(plotClip);
  }
  for (int k = 0; k < iSamples.GetCount(); ++k) DrawSample(dc, k);
  if (clipSamplesToPlot) SelectClipRgn(dc, clip);

  SelectColour(dc, kBlack, kGray);
  if (caption.length > 0) {
    char text[kTextBufferBytes];
    std::snprintf(text, sizeof text, "%s", caption.buffer);
    DrawCentredText(dc, text, true, kCaptionText, kCaptionBackground);
  }

  SelectObject(dc, keptPen);
  SelectObject(dc, keptBrush);
  DeleteObject(clip);
}

// The marker is a quarter of the width of "x" wide and an eighth of a text line high, and
// the title band one text line high, so both follow the default font. Returns the band's
// height.
int CScope::MeasureMarkers(HDC dc) {
  SIZE size{0, 0};
  GetTextSize(dc, "x", &size);
  markerWidth = size.cx / 4;
  markerHeight = size.cy / 8;
  SIZE title{0, 0};
  GetTextSize(dc, kTitleProbe, &title);
  return title.cy;
}

// The I axis runs along the bottom edge, the Q axis along the left edge, from just under the
// title band down to the bottom (or along the edges of the rectangle the layout gives).
void CScope::SetPlotGeometry(int titleHeight) {
  RECT plot{0, titleHeight, clientWidth, clientHeight};
  if (plotLayout) plot = plotLayout(clientWidth, clientHeight, titleHeight);
  xAxisX1 = plot.left;
  xAxisY1 = plot.bottom;
  xAxisX2 = plot.right;
  xAxisY2 = plot.bottom;
  yAxisX1 = plot.left;
  yAxisY1 = plot.top;
  yAxisX2 = plot.left;
  yAxisY2 = plot.bottom;
}

// The bottom and right lines lie just outside the client area and are clipped away.
void CScope::DrawFrame(HDC dc) {
  DrawLine(dc, yAxisX1, yAxisY1, yAxisX1, yAxisY2);
  DrawLine(dc, xAxisX1, xAxisY2, xAxisX2, xAxisY2);
  DrawLine(dc, xAxisX1, yAxisY1, xAxisX2, yAxisY1);
  DrawLine(dc, xAxisX2, yAxisY1, xAxisX2, yAxisY2);
}

// grid count + 1 lines per axis, from the low end upwards; the top and right ends get none
// (the frame is there).
void CScope::DrawGrid(HDC dc) {
  for (int k = 0; k < yGridLines + 1; ++k) {
    const double q = yMin + k * (yMax - yMin) / (yGridLines + 1);
    const int y = MapToPixel(q, yMin, yMax, yAxisY2, yAxisY1);
    DrawLine(dc, xAxisX1, y, xAxisX2, y);
  }
  for (int k = 0; k < xGridLines + 1; ++k) {
    const double i = xMin + k * (xMax - xMin) / (xGridLines + 1);
    const int x = MapToPixel(i, xMin, xMax, xAxisX1, xAxisX2);
    if (x <= xAxisX2) DrawLine(dc, x, yAxisY1, x, yAxisY2);
  }
}

void CScope::SelectColour(HDC dc, int pen, int brush) {
  SelectObject(dc, pens[pen]);
  SelectObject(dc, brushes[brush]);
}

// Centred horizontally, each half truncated on its own; at the top, or resting on the bottom
// edge.
void CScope::DrawCentredText(HDC dc, const char* text, bool atBottom, COLORREF textColour,
                             COLORREF background) {
  SIZE size{0, 0};
  GetTextSize(dc, text, &size);
  const int x = clientWidth / 2 - size.cx / 2;
  const int y = atBottom ? clientHeight - size.cy : 0;
  SetTextColor(dc, textColour);
  SetBkColor(dc, background);
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}
