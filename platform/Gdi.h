#pragma once
// Drawing calls of the layer with the semantics of the Windows graphics interface that the
// system relies on:
// - Rectangle outlines with the current pen and fills with the current brush; it excludes its
//   right and bottom edges and takes its corners in any order;
// - LineTo draws from the current position up to, but not including, the end point;
// - a pen of width 0 is one pixel wide whatever the mapping;
// - TextOutA draws at the text's top-left corner on an opaque background of the background
//   colour, in the device context's font (the layer's default font; none is ever selected);
// - nothing is drawn outside the selected clip region.
// The further shapes and images follow the same rules:
// - Ellipse outlines with the current pen and fills with the current brush the ellipse
//   inscribed in its rectangle, which, as Rectangle's, excludes its right and bottom edges and
//   takes its corners in any order; a pixel is inside when its centre is; the outline is the
//   inside's edge, one pixel for pens of width 0 and 1, else the pen's width, inside the
//   rectangle as Rectangle's is;
// - Arc draws, with the current pen only, the part of that outline that runs counter-clockwise
//   (as seen on the screen) from the radial through the start point to the radial through the
//   end point; a start equal to the end gives the whole outline. It uses no brush and neither
//   uses nor moves the current position;
// - Polyline joins the points in turn as MoveToEx to the first and LineTo to each next would,
//   so the last point is left out, but neither uses nor moves the current position;
// - StretchDIBits copies a rectangle of an image of 32-bit pixels (bytes blue, green, red,
//   unused; rows bottom-up when the height is positive, the source's origin then at its
//   bottom left, top-down when it is negative) into a rectangle of the device context: each
//   pixel takes the colour of the image pixel under its centre (no smoothing), a negative
//   width or height mirrors. SRCCOPY puts the colours in, SRCPAINT ors them into what is
//   there. Returns the count of the image's rows drawn from, 0 on failure;
// - AlphaBlend lays a rectangle of an image device context over a rectangle of this one,
//   stretched with no smoothing, each pixel becoming source x a + destination x (1 - a) for
//   the constant alpha a = SourceConstantAlpha / 255 (to within one step); only AC_SRC_OVER
//   with a constant alpha (AlphaFormat 0), positive sizes and a source rectangle inside its
//   image. A printer cannot be the source.
// A window's device context draws into the window's retained image, which the window shows.
#include "platform/WinTypes.h"

namespace plat {

inline constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// A palette-relative colour: the RGB value with 2 in its top byte.
inline constexpr COLORREF PALETTERGB(int r, int g, int b) { return 0x02000000u | RGB(r, g, b); }
inline constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
inline constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

inline constexpr int PS_SOLID = 0;
inline constexpr int MM_TEXT = 1;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
inline constexpr int ERROR_REGION = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;

inline constexpr BYTE AC_SRC_OVER = 0;

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};

// The description of an image for StretchDIBits: only 32 bits per pixel, BI_RGB, one plane.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: bottom-up rows; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Drawing objects. Plain records: making them needs no window system.
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
BOOL DeleteObject(HGDIOBJ object);
// Counts of pens, brushes and regions alive, for tests of who deletes what.
int LiveGdiObjectCount();

// Device contexts.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL DeleteDC(HDC dc);
BOOL GetClientRect(HWND window, RECT* rect);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // pens and brushes; returns the one replaced
int SelectClipRgn(HDC dc, HRGN region);        // the region is copied; null removes the clip
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL TextOutA(HDC dc, int x, int y, const char* text, int length);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);
BOOL Polyline(HDC dc, const POINT* points, int count);
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
BOOL AlphaBlend(HDC dc, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc,
                int ySrc, int srcWidth, int srcHeight, BLENDFUNCTION blend);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetMapMode(HDC dc, int mode);
int GetDeviceCaps(HDC dc, int index);

// The layer's own: a device context over an image of its own (black at the start), for
// rendering tests and benchmarks, with its pixels readable and savable as PNG.
HDC CreateImageDC(int width, int height);
COLORREF GetPixel(HDC dc, int x, int y);  // plain RGB, top byte 0; 0xFFFFFFFF outside
BOOL SaveImageDC(HDC dc, const char* pngPath);
// The layer's own: sets the height of a text line on an image device context, scaling the
// default font (16 pixels on the screen) to it, as a printer of that resolution would: 100
// gives the font of a 600-dpi printer ("x" 50 wide and 100 high).
BOOL SetImageDCFontPixelHeight(HDC dc, int lineHeight);

}  // namespace plat
