// Ellipses, arcs, polylines and stretched images of a device context. The ellipse is found
// row by row as the pixels whose centres lie inside it, so its pixels are exactly those of the
// rule in Gdi.h on every paint device; the outline is what is left when the inside is shrunk
// by the pen's width.
#include <QImage>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/qt/QtDc.h"
#include "platform/qt/QtSupport.h"

namespace plat::qt {

namespace {

// The pixels of an ellipse inscribed in [left, right) x [top, bottom): row y holds the
// columns from[y - top] to to[y - top] (from > to when the row is empty).
struct EllipseRows {
  int left, top, right, bottom;
  std::vector<int> from, to;

  EllipseRows(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    const double a = (r - l) / 2.0, bb = (b - t) / 2.0;
    for (int y = t; y < b; ++y) {
      const double dy = (y + 0.5 - cy) / bb;
      const double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
      from.push_back(static_cast<int>(std::ceil(cx - half - 0.5)));
      to.push_back(static_cast<int>(std::floor(cx + half - 0.5)));
    }
  }
  int Rows() const { return bottom - top; }
  bool Inside(int x, int y) const {
    if (y < top || y >= bottom) return false;
    const int row = y - top;
    return x >= from[row] && x <= to[row];
  }
  // The columns of row y that stay inside when the ellipse is shrunk by `width` pixels: a
  // pixel stays when every pixel up to `width` steps away (across plus up or down) is inside.
  void Inner(int y, int width, int* innerFrom, int* innerTo) const {
    int lo = from[y - top], hi = to[y - top];
    for (int d = -width; d <= width; ++d) {
      const int row = y + d - top;
      if (row < 0 || row >= Rows()) {
        *innerFrom = 1;
        *innerTo = 0;
        return;
      }
      const int reach = width - std::abs(d);
      lo = std::max(lo, from[row] + reach);
      hi = std::min(hi, to[row] - reach);
    }
    *innerFrom = lo;
    *innerTo = hi;
  }
};

int PenPixels(const GdiObj* pen) { return pen->width <= 1 ? 1 : pen->width; }

void OrderCorners(int& left, int& top, int& right, int& bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
}

// The counter-clockwise angle (as seen on the screen) of (x, y) around the centre, 0..2 pi.
double ScreenAngle(double x, double y, double cx, double cy) {
  const double angle = std::atan2(cy - y, x - cx);
  return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
}

// Where the pixels of one axis of a stretched image come from: for each destination pixel
// whose source lies inside the image, its source index. first is the offset of the first such
// destination pixel.
struct AxisMap {
  int first = 0;
  std::vector<int> source;
};

// dest [d0, d0 + dn), source [s0, s0 + sn) of an image axis of `size` pixels.
AxisMap MapAxis(int dn, int s0, int sn, int size, bool mirror) {
  AxisMap map;
  for (int k = 0; k < dn; ++k) {
    const int step = static_cast<int>(std::floor((k + 0.5) * sn / dn));
    const int s = mirror ? s0 + sn - 1 - step : s0 + step;
    if (s < 0 || s >= size) {
      if (map.source.empty()) map.first = k + 1;
      continue;
    }
    if (map.first + static_cast<int>(map.source.size()) != k) break;  // left the image again
    map.source.push_back(s);
  }
  return map;
}

}  // namespace

void QtDc::Ellipse(int left, int top, int right, int bottom) {
  OrderCorners(left, top, right, bottom);
  if (right <= left || bottom <= top) return;
  QPainter* painter = Painter();
  if (!painter) return;
  const EllipseRows rows(left, top, right, bottom);
  const QColor penColor = ToColor(pen_->color);
  const QColor brushColor = brush_ ? ToColor(brush_->color) : QColor();
  const int width = PenPixels(pen_);
  for (int y = top; y < bottom; ++y) {
    const int from = rows.from[y - top], to = rows.to[y - top];
    if (from > to) continue;
    int innerFrom = 0, innerTo = 0;
    rows.Inner(y, width, &innerFrom, &innerTo);
    if (innerFrom > innerTo) {
      painter->fillRect(QRect(from, y, to - from + 1, 1), penColor);
      continue;
    }
    painter->fillRect(QRect(from, y, innerFrom - from, 1), penColor);
    painter->fillRect(QRect(innerTo + 1, y, to - innerTo, 1), penColor);
    if (brush_) painter->fillRect(QRect(innerFrom, y, innerTo - innerFrom + 1, 1), brushColor);
  }
}

void QtDc::Arc(int left, int top, int right, int bottom, POINT start, POINT end) {
  OrderCorners(left, top, right, bottom);
  if (right <= left || bottom <= top) return;
  QPainter* painter = Painter();
  if (!painter) return;
  const EllipseRows rows(left, top, right, bottom);
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const bool whole = start.x == end.x && start.y == end.y;
  const double from = ScreenAngle(start.x, start.y, cx, cy);
  double span = ScreenAngle(end.x, end.y, cx, cy) - from;
  if (span < 0.0) span += 2.0 * std::numbers::pi;
  const int width = PenPixels(pen_);
  QPolygon points;
  for (int y = top; y < bottom; ++y) {
    const int outerFrom = rows.from[y - top], outerTo = rows.to[y - top];
    int innerFrom = 0, innerTo = 0;
    rows.Inner(y, width, &innerFrom, &innerTo);
    for (int x = outerFrom; x <= outerTo; ++x) {
      if (x >= innerFrom && x <= innerTo) continue;
      if (!whole) {
        double turned = ScreenAngle(x + 0.5, y + 0.5, cx, cy) - from;
        if (turned < 0.0) turned += 2.0 * std::numbers::pi;
        if (turned > span) continue;
      }
      points << QPoint(x, y);
    }
  }
  painter->setPen(QPen(ToColor(pen_->color), 1));
  painter->drawPoints(points);
}

// With a pen of one pixel every segment's pixels go to the painter at once, as LineTo would
// colour them one segment after the other (a pixel drawn twice has the one colour).
void QtDc::Polyline(const POINT* points, int count) {
  const POINT kept = position_;
  if (penWidth_ > 1) {
    MoveTo(points[0].x, points[0].y, nullptr);
    for (int k = 1; k < count; ++k) LineTo(points[k].x, points[k].y);
    position_ = kept;
    return;
  }
  QPolygon pixels;
  for (int k = 1; k < count; ++k) AddLinePixels(points[k - 1], points[k], pixels);
  if (pixels.isEmpty()) return;
  QPainter* painter = Painter();
  if (!painter) return;
  painter->setPen(QPen(penColor_, 1));
  painter->drawPoints(pixels);
}

int QtDc::StretchBits(const RECT& dest, const RECT& src, const Bits& image, bool orInto) {
  const int destWidth = dest.right - dest.left, destHeight = dest.bottom - dest.top;
  const int srcWidth = src.right - src.left, srcHeight = src.bottom - src.top;
  if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;
  const bool bottomUp = image.height > 0;
  const int rows = std::abs(image.height);
  // In the picture as it stands upright (row 0 at its top).
  const int srcLeft = std::min(src.left, src.right);
  const int srcTop =
      bottomUp ? rows - std::max(src.top, src.bottom) : std::min(src.top, src.bottom);
  const bool mirrorX = (destWidth < 0) != (srcWidth < 0);
  const bool mirrorY = (destHeight < 0) != (srcHeight < 0);
  const AxisMap across =
      MapAxis(std::abs(destWidth), srcLeft, std::abs(srcWidth), image.width, mirrorX);
  const AxisMap down = MapAxis(std::abs(destHeight), srcTop, std::abs(srcHeight), rows, mirrorY);
  if (across.source.empty() || down.source.empty()) return 0;
  QPainter* painter = Painter();
  if (!painter) return 0;

  const auto* pixels = static_cast<const std::uint32_t*>(image.pixels);
  // Opaque pixels in the painter's own premultiplied form, so that drawing them needs no
  // conversion.
  const int partWidth = static_cast<int>(across.source.size());
  const int partHeight = static_cast<int>(down.source.size());
  QImage part(partWidth, partHeight, QImage::Format_ARGB32_Premultiplied);
  const int* columns = across.source.data();
  for (int j = 0; j < partHeight; ++j) {
    const int upright = down.source[static_cast<std::size_t>(j)];
    const int memoryRow = bottomUp ? rows - 1 - upright : upright;
    const std::uint32_t* row = pixels + static_cast<std::size_t>(memoryRow) * image.width;
    auto* out = reinterpret_cast<std::uint32_t*>(part.scanLine(j));
    for (int k = 0; k < partWidth; ++k) out[k] = 0xFF000000u | (row[columns[k]] & 0x00FFFFFFu);
  }
  const int left = std::min(dest.left, dest.right) + across.first;
  const int top = std::min(dest.top, dest.bottom) + down.first;
  painter->save();
  painter->setCompositionMode(orInto ? QPainter::RasterOp_SourceOrDestination
                                     : QPainter::CompositionMode_Source);
  painter->drawImage(QPoint(left, top), part);
  painter->restore();
  std::vector<int> used(down.source);
  std::sort(used.begin(), used.end());
  return static_cast<int>(std::unique(used.begin(), used.end()) - used.begin());
}

bool QtDc::BlendFrom(const RECT& dest, QtDc& source, const RECT& src, int alpha) {
  if (source.GetSurface().IsPrinter()) return false;
  const QRect from(QPoint(src.left, src.top), QPoint(src.right - 1, src.bottom - 1));
  const QImage& image = source.GetSurface().Image();
  if (from.isEmpty() || !image.rect().contains(from)) return false;
  const QSize size(dest.right - dest.left, dest.bottom - dest.top);
  if (size.isEmpty()) return false;
  QPainter* painter = Painter();
  if (!painter) return false;
  // A copy first: the source may be this context's own image.
  const QImage part = image.copy(from).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  painter->save();
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setOpacity(alpha / 255.0);
  painter->drawImage(QPoint(dest.left, dest.top), part);
  painter->restore();
  return true;
}

}  // namespace plat::qt
