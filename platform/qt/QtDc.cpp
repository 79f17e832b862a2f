#include "platform/qt/QtDc.h"

#include <QHash>
#include <QPolygon>
#include <QScreen>
#include <QGuiApplication>
#include <cmath>
#include <cstdlib>

#include "platform/Gdi.h"
#include "platform/qt/QtSupport.h"

namespace plat::qt {

namespace {

// The objects a new device context starts with: a black pen of one pixel, a white brush.
GdiObj* StockPen() {
  static auto* pen = new GdiObj{GdiObj::kPen, RGB(0, 0, 0), 0, RECT{0, 0, 0, 0}, true};
  return pen;
}

GdiObj* StockBrush() {
  static auto* brush = new GdiObj{GdiObj::kBrush, RGB(255, 255, 255), 0, RECT{0, 0, 0, 0}, true};
  return brush;
}

int PenWidth(const GdiObj* pen) { return pen->width <= 1 ? 1 : pen->width; }

// The red, green and blue of a colour (a palette-relative colour is its RGB value).
COLORREF Rgb(const GdiObj* object) { return object->color & 0x00FFFFFF; }

// The width of a text in the default font, remembered for the texts measured lately: a
// drawing measures the same texts (the marker probe, the title, the caption, the labels of the
// pieces beside the plot) every frame, and TextOut measures again the text just measured for
// its placing. A text's width never changes, so what is remembered is only ever what measuring
// would give; the memory is emptied when it has taken kEntries texts, so that the values of
// frames gone by do not pile up.
int RememberedTextWidth(const QString& text) {
  constexpr qsizetype kEntries = 1024;
  thread_local QHash<QString, int> widths;
  const auto found = widths.constFind(text);
  if (found != widths.constEnd()) return found.value();
  if (widths.size() >= kEntries) widths.clear();
  const int width = DefaultTextWidth(text);
  widths.insert(text, width);
  return width;
}

}  // namespace

QtDc::QtDc(std::shared_ptr<Surface> surface, double fontScale, HWND window)
    : surface_(std::move(surface)),
      window_(window),
      fontScale_(fontScale),
      font_(DefaultFont(fontScale)),
      pen_(StockPen()),
      brush_(StockBrush()),
      penRgb_(Rgb(pen_)),
      penColor_(ToColor(penRgb_)),
      penWidth_(PenWidth(pen_)),
      brushRgb_(Rgb(brush_)),
      brushColor_(ToColor(brushRgb_)) {}

QtDc::~QtDc() { Finish(); }

void QtDc::Finish() {
  const bool drew = surface_->IsOwner(this);
  surface_->EndFor(this);
  if (drew && surface_->changed) surface_->changed();
}

QPainter* QtDc::BeginPainter() {
  bool fresh = false;
  QPainter* painter = surface_->Begin(this, &fresh);
  if (painter && fresh) {
    ApplyClip(painter);
    painter->setFont(QFont(font_, surface_->Device()));
  }
  return painter;
}

void QtDc::ApplyClip(QPainter* painter) {
  if (clip_) {
    painter->setClipRect(*clip_);
  } else {
    painter->setClipping(false);
  }
}

HGDIOBJ QtDc::Select(HGDIOBJ object) {
  if (!object) return nullptr;
  HGDIOBJ previous = nullptr;
  if (object->kind == GdiObj::kPen) {
    previous = pen_;
    pen_ = object;
    penRgb_ = Rgb(object);
    penColor_ = ToColor(penRgb_);
    penWidth_ = PenWidth(object);
  } else if (object->kind == GdiObj::kBrush) {
    previous = brush_;
    brush_ = object;
    brushRgb_ = Rgb(object);
    brushColor_ = ToColor(brushRgb_);
  } else {
    SelectClip(object);
  }
  return previous;
}

int QtDc::SelectClip(const GdiObj* region) {
  if (!region) {
    clip_.reset();
  } else {
    const RECT& r = region->rect;
    clip_ = QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)).normalized();
    if (r.right <= r.left || r.bottom <= r.top) clip_ = QRect();
  }
  if (surface_->IsOwner(this)) ApplyClip(Painter());
  if (!clip_) return SIMPLEREGION;
  return clip_->isEmpty() ? NULLREGION : SIMPLEREGION;
}

void QtDc::Fill(const QRect& rect, const QColor& color) {
  if (rect.isEmpty()) return;
  if (QPainter* painter = Painter()) painter->fillRect(rect, color);
}

// The pen's ring and the brush's inside; one fill when the inside is empty or has the ring's
// colour.
void QtDc::Rectangle(int left, int top, int right, int bottom) {
  const int l = std::min(left, right), r = std::max(left, right);
  const int t = std::min(top, bottom), b = std::max(top, bottom);
  if (r <= l || b <= t) return;
  const QRect outer(l, t, r - l, b - t);
  Fill(outer, penColor_);
  if (brush_ && brushRgb_ != penRgb_) {
    Fill(outer.adjusted(penWidth_, penWidth_, -penWidth_, -penWidth_), brushColor_);
  }
}

void QtDc::MoveTo(int x, int y, POINT* previous) {
  if (previous) *previous = position_;
  position_ = POINT{x, y};
}

void QtDc::LineTo(int x, int y) {
  const int x0 = position_.x, y0 = position_.y;
  position_ = POINT{x, y};
  if (x0 == x && y0 == y) return;
  const int pen = penWidth_;
  const int across = (pen - 1) / 2;  // a wide pen is centred on the line
  if (y0 == y) {
    const int from = x > x0 ? x0 : x + 1, to = x > x0 ? x - 1 : x0;
    Fill(QRect(from, y0 - across, to - from + 1, pen), penColor_);
    return;
  }
  if (x0 == x) {
    const int from = y > y0 ? y0 : y + 1, to = y > y0 ? y - 1 : y0;
    Fill(QRect(x0 - across, from, pen, to - from + 1), penColor_);
    return;
  }
  QPolygon points;
  AddLinePixels(POINT{x0, y0}, POINT{x, y}, points);
  QPainter* painter = Painter();
  if (!painter) return;
  painter->setPen(QPen(penColor_, 1));
  painter->drawPoints(points);
}

// Bresenham's points from the start, the end point left out.
void QtDc::AddLinePixels(POINT from, POINT to, QPolygon& pixels) {
  const int x = to.x, y = to.y;
  const int dx = std::abs(x - from.x), dy = -std::abs(y - from.y);
  const int sx = from.x < x ? 1 : -1, sy = from.y < y ? 1 : -1;
  int error = dx + dy, px = from.x, py = from.y;
  while (px != x || py != y) {
    pixels << QPoint(px, py);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += sx;
    }
    if (twice <= dx) {
      error += dx;
      py += sy;
    }
  }
}

SIZE QtDc::Extent(const QString& text) const {
  const double width = RememberedTextWidth(text) * fontScale_;
  return SIZE{static_cast<LONG>(std::lround(width)),
              static_cast<LONG>(std::lround(kLineHeight * fontScale_))};
}

void QtDc::TextOut(int x, int y, const QString& text) {
  const SIZE size = Extent(text);
  Fill(QRect(x, y, size.cx, size.cy), ToColor(bkColor_));
  QPainter* painter = Painter();
  if (!painter || text.isEmpty()) return;
  painter->setPen(ToColor(textColor_));
  painter->drawText(QPoint(x, y + static_cast<int>(std::lround(kBaseline * fontScale_))), text);
}

COLORREF QtDc::SetTextColor(COLORREF color) {
  const COLORREF previous = textColor_;
  textColor_ = color;
  return previous;
}

COLORREF QtDc::SetBkColor(COLORREF color) {
  const COLORREF previous = bkColor_;
  bkColor_ = color;
  return previous;
}

int QtDc::SetMapMode(int mode) {
  const int previous = mapMode_;
  if (mode == MM_TEXT) mapMode_ = mode;
  return mode == MM_TEXT ? previous : 0;
}

COLORREF QtDc::Pixel(int x, int y) {
  if (surface_->IsPrinter()) return CLR_INVALID;
  const QImage& image = surface_->Image();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return CLR_INVALID;
  if (clip_ && !clip_->contains(x, y)) return CLR_INVALID;
  return FromColor(QColor(image.pixel(x, y)));
}

int QtDc::DeviceCaps(int index) const {
  QPaintDevice* device = surface_->Device();
  const bool screen = window_ != nullptr;
  QScreen* primary = QGuiApplication::primaryScreen();
  switch (index) {
    case HORZRES:
      return screen && primary ? primary->geometry().width() : device->width();
    case VERTRES:
      return screen && primary ? primary->geometry().height() : device->height();
    case LOGPIXELSX:
    case LOGPIXELSY:
      return static_cast<int>(std::lround(96 * fontScale_));
    default:
      return 0;
  }
}

void QtDc::SetFontScale(double scale) {
  fontScale_ = scale;
  font_ = DefaultFont(scale);
  if (surface_->IsOwner(this)) Painter()->setFont(QFont(font_, surface_->Device()));
}

int QtDc::StartDoc(const char* name) {
  QPrinter* printer = surface_->Printer();
  if (!printer) return 1;
  surface_->End();  // a document left open is finished first
  printer->setDocName(name ? FromText(name) : QStringLiteral("Document"));
  pagesDone_ = 0;
  return Painter() ? 1 : -1;
}

int QtDc::StartPage() {
  QPrinter* printer = surface_->Printer();
  if (!printer) return 1;
  if (!Painter()) return -1;
  if (pagesDone_ > 0) printer->newPage();
  return 1;
}

int QtDc::EndPage() {
  ++pagesDone_;
  return 1;
}

int QtDc::EndDoc() {
  if (surface_->Printer()) surface_->End();
  pagesDone_ = 0;
  return 1;
}

}  // namespace plat::qt
