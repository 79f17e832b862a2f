#pragma once
// A device context: the drawing state (pen, brush, position, colours, clip, font scale) over
// a surface, with the graphics calls' pixel rules:
// - Rectangle covers [left, right) x [top, bottom) after ordering its corners: the pen's colour
//   on the outer ring (one pixel for pens of width 0 and 1, else the pen's width, inside the
//   rectangle), the brush's colour inside it;
// - LineTo colours every pixel from the current position up to but not including the end;
// - TextOut fills the text's extent with the background colour, then draws the text.
// It keeps its painter, and the colours and width of the selected pen and brush, from one
// call to the next, so a call does not look them up again: a rectangle whose pen and brush
// have one colour (or whose inside is empty, as a small marker's) is one fill.
#include <QColor>
#include <QFont>
#include <QPolygon>
#include <QRect>
#include <memory>
#include <optional>
#include <typeinfo>

#include "platform/Objects.h"
#include "platform/qt/Surface.h"

namespace plat::qt {

class QtDc final : public DcObj {
 public:
  // fontScale: 1 on the screen; a printer's resolution / 96.
  QtDc(std::shared_ptr<Surface> surface, double fontScale, HWND window);
  ~QtDc() override;
  QtDc(const QtDc&) = delete;
  QtDc& operator=(const QtDc&) = delete;

  // The device context behind a handle, or null. Final, so that its exact type is the test.
  static QtDc* From(HDC dc) {
    return dc && typeid(*dc) == typeid(QtDc) ? static_cast<QtDc*>(dc) : nullptr;
  }

  HGDIOBJ Select(HGDIOBJ object);
  int SelectClip(const GdiObj* region);
  void Rectangle(int left, int top, int right, int bottom);
  void MoveTo(int x, int y, POINT* previous);
  void LineTo(int x, int y);
  void TextOut(int x, int y, const QString& text);
  // The further shapes and images (platform/qt/QtDcShapes.cpp), with the rules of Gdi.h.
  void Ellipse(int left, int top, int right, int bottom);
  void Arc(int left, int top, int right, int bottom, POINT start, POINT end);
  void Polyline(const POINT* points, int count);
  // An image of width x |height| pixels of 4 bytes (blue, green, red, unused), bottom-up
  // rows when height > 0, as StretchDIBits takes it. Returns the image's rows drawn from.
  struct Bits {
    const void* pixels;
    int width, height;
  };
  int StretchBits(const RECT& dest, const RECT& src, const Bits& image, bool orInto);
  // source's image within src laid over dest at the constant alpha (0..255).
  bool BlendFrom(const RECT& dest, QtDc& source, const RECT& src, int alpha);
  SIZE Extent(const QString& text) const;
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetMapMode(int mode);
  COLORREF Pixel(int x, int y);
  int DeviceCaps(int index) const;
  void SetFontScale(double scale);
  // A printer document; on an image context these do nothing and succeed.
  int StartDoc(const char* name);
  int StartPage();
  int EndPage();
  int EndDoc();
  // Gives the surface back (the painter ends for an image; the window shows what was drawn).
  void Finish();

  Surface& GetSurface() { return *surface_; }
  HWND Window() const { return window_; }

 private:
  // The painter this context draws with: kept while the surface stays with this context,
  // begun (and given the clip and font) when another context drew in between.
  QPainter* Painter() {
    if (QPainter* painter = surface_->Current(this)) return painter;
    return BeginPainter();
  }
  QPainter* BeginPainter();
  void ApplyClip(QPainter* painter);
  void Fill(const QRect& rect, const QColor& color);
  // The pixels LineTo colours from `from` to `to` with a pen of one pixel, added in order.
  static void AddLinePixels(POINT from, POINT to, QPolygon& pixels);

  std::shared_ptr<Surface> surface_;
  HWND window_;
  double fontScale_;
  QFont font_;
  HGDIOBJ pen_;
  HGDIOBJ brush_;
  // Of the selected pen and brush, taken when they are selected.
  COLORREF penRgb_;
  QColor penColor_;
  int penWidth_;
  COLORREF brushRgb_;
  QColor brushColor_;
  POINT position_{0, 0};
  COLORREF textColor_ = 0;
  COLORREF bkColor_ = 0x00FFFFFF;
  int mapMode_ = 1;
  std::optional<QRect> clip_;
  int pagesDone_ = 0;
};

}  // namespace plat::qt
