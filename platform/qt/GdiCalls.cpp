// The drawing calls of platform/Gdi.h on Qt.
#include "platform/Gdi.h"
#include "platform/LastError.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtDc.h"
#include "platform/qt/QtSupport.h"

namespace plat {

using qt::QtDc;

namespace {

// The common check of the calls below: a handle that is no QtDc sets the last error here, so
// callers only return their own failure value.
QtDc* Dc(HDC dc) {
  QtDc* qtDc = QtDc::From(dc);
  if (!qtDc) SetLastError(ERROR_INVALID_HANDLE);
  return qtDc;
}

QString Text(const char* text, int length) {
  // Null text or a length of zero or less gives an empty string, so TextOutA with null text still
  // succeeds and GetTextExtentPoint32A measures an empty string.
  if (!text || length <= 0) return QString();
  return qt::FromText(text, length);
}

}  // namespace

HDC GetDC(HWND window) {
  // Only a MainWindow has a surface to draw into here, so dialogs, controls and a null handle
  // fail.
  auto* main = dynamic_cast<qt::MainWindow*>(qt::QtWindow::From(window));
  if (!main) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Each call makes a new device context on the window's shared surface. The caller owns it and
  // gives it back with ReleaseDC.
  return main->NewDc();
}

int ReleaseDC(HWND, HDC dc) {
  if (!Dc(dc)) return 0;
  // The handle is dead after this and must not be used or released again. The window argument is
  // not looked at.
  delete dc;
  return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  QtDc* qtDc = Dc(dc);
  return qtDc ? qtDc->Select(object) : nullptr;
}

int SelectClipRgn(HDC dc, HRGN region) {
  QtDc* qtDc = Dc(dc);
  // A null region is allowed and passed on. An object of another kind gives ERROR_REGION without
  // setting the last error, unlike a bad device context.
  if (!qtDc || (region && region->kind != GdiObj::kRegion)) return ERROR_REGION;
  return qtDc->SelectClip(region);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return FALSE;
  qtDc->Rectangle(left, top, right, bottom);
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return FALSE;
  qtDc->MoveTo(x, y, previous);
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return FALSE;
  qtDc->LineTo(x, y);
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int length) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return FALSE;
  qtDc->TextOut(x, y, Text(text, length));
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return FALSE;
  qtDc->Ellipse(left, top, right, bottom);
  return TRUE;
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return FALSE;
  qtDc->Arc(left, top, right, bottom, POINT{xStart, yStart}, POINT{xEnd, yEnd});
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return FALSE;
  // A line needs two points, so a single one is refused as an invalid parameter.
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  qtDc->Polyline(points, count);
  return TRUE;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc) return 0;
  const BITMAPINFOHEADER* header = info ? &info->bmiHeader : nullptr;
  // Accepts only uncompressed 32-bit pixels in one plane, copied or ORed onto the target. Only a
  // height of 0 is refused: a negative biHeight is valid, as it marks rows stored from the top
  // down, and it is passed on with its sign.
  if (!bits || !header || header->biBitCount != 32 || header->biCompression != BI_RGB ||
      header->biPlanes != 1 || header->biWidth <= 0 || header->biHeight == 0 ||
      usage != DIB_RGB_COLORS || (rop != SRCCOPY && rop != SRCPAINT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Position and size become edges, with right and bottom just past the area: an xDest of 10 and a
  // destWidth of 20 give a right of 30. Sizes are not checked here, so a negative one puts right
  // before left.
  const RECT dest{xDest, yDest, xDest + destWidth, yDest + destHeight};
  const RECT src{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight};
  return qtDc->StretchBits(dest, src, QtDc::Bits{bits, header->biWidth, header->biHeight},
                           rop == SRCPAINT);
}

BOOL AlphaBlend(HDC dc, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc,
                int ySrc, int srcWidth, int srcHeight, BLENDFUNCTION blend) {
  QtDc* qtDc = Dc(dc);
  // Both handles are looked up before either is tested, so a bad one on either side sets the last
  // error.
  QtDc* from = Dc(source);
  if (!qtDc || !from) return FALSE;
  // Only blending by one constant alpha is taken; an AlphaFormat that asks for alpha per pixel is
  // refused. Unlike StretchDIBits, empty and negative sizes are refused too.
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || blend.AlphaFormat != 0 ||
      destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT dest{xDest, yDest, xDest + destWidth, yDest + destHeight};
  const RECT src{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight};
  if (!qtDc->BlendFrom(dest, *from, src, blend.SourceConstantAlpha)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
  QtDc* qtDc = Dc(dc);
  // A missing size or a negative length fails without setting the last error. A length of 0 is
  // valid.
  if (!qtDc || !size || length < 0) return FALSE;
  *size = qtDc->Extent(Text(text, length));
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  QtDc* qtDc = Dc(dc);
  // CLR_INVALID marks failure because 0 is a real colour, black.
  return qtDc ? qtDc->SetTextColor(color) : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  QtDc* qtDc = Dc(dc);
  return qtDc ? qtDc->SetBkColor(color) : CLR_INVALID;
}

int SetMapMode(HDC dc, int mode) {
  QtDc* qtDc = Dc(dc);
  return qtDc ? qtDc->SetMapMode(mode) : 0;
}

int GetDeviceCaps(HDC dc, int index) {
  QtDc* qtDc = Dc(dc);
  return qtDc ? qtDc->DeviceCaps(index) : 0;
}

HDC CreateImageDC(int width, int height) {
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  qt::EnsureApp();
  QImage image(width, height, QImage::Format_RGB32);
  // QImage reports a failed allocation as a null image, not by an exception.
  if (image.isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A new QImage holds uninitialised pixels, so it is filled before anyone can read it through
  // GetPixel or SaveImageDC.
  image.fill(Qt::black);
  // The context shares ownership of its surface and belongs to no window, hence the null. The
  // caller owns the returned handle.
  return new QtDc(std::make_shared<qt::Surface>(std::move(image)), 1.0, nullptr);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  QtDc* qtDc = Dc(dc);
  return qtDc ? qtDc->Pixel(x, y) : CLR_INVALID;
}

BOOL SaveImageDC(HDC dc, const char* pngPath) {
  QtDc* qtDc = Dc(dc);
  // A printer's surface is refused, since the result is written from the surface's image. A failed
  // write also gives FALSE, and neither sets the last error.
  if (!qtDc || qtDc->GetSurface().IsPrinter() || !pngPath) return FALSE;
  qtDc->GetSurface().EndFor(qtDc);
  return qtDc->GetSurface().Image().save(qt::FromText(pngPath), "PNG") ? TRUE : FALSE;
}

BOOL SetImageDCFontPixelHeight(HDC dc, int lineHeight) {
  QtDc* qtDc = Dc(dc);
  if (!qtDc || lineHeight <= 0) return FALSE;
  // The height is turned into a factor of kLineHeight: twice that height gives 2.0, half of it
  // 0.5. The cast keeps the fraction.
  qtDc->SetFontScale(static_cast<double>(lineHeight) / qt::kLineHeight);
  return TRUE;
}

}  // namespace plat
