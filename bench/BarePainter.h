#pragma once
// The floors of the drawing benchmarks: what a hand-written program puts on the screen with
// QPainter alone, pixel for pixel what the scope and the view pieces draw through the layer.
// What does not change from frame to frame (the grid, the texts' places) is laid out once;
// what a frame changes (each sample's marker) is worked out at every redraw.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <vector>

#include "display/CScope.h"
#include "display/TitleLine.h"
#include "platform/Gdi.h"
#include "platform/TestHooks.h"
#include "platform/qt/QtSupport.h"

namespace bench {

inline QColor Colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A text at its top-left corner on an opaque background, as the layer draws it.
struct PlacedText {
  QString text;
  QRect box;
  QColor colour, background;
};

inline PlacedText Place(const QString& text, int x, int y, COLORREF colour, COLORREF background) {
  static const QFontMetrics metrics(plat::qt::DefaultFont(1.0));
  return PlacedText{text, QRect(x, y, metrics.horizontalAdvance(text), plat::qt::kLineHeight),
                    Colour(colour), Colour(background)};
}

inline void DrawText(QPainter& painter, const PlacedText& text) {
  painter.fillRect(text.box, text.background);
  painter.setPen(text.colour);
  painter.drawText(QPoint(text.box.left(), text.box.top() + plat::qt::kBaseline), text.text);
}

// The pixels a one-pixel line puts down from `from` up to, but not including, `to`.
inline void AddLine(QPolygon& pixels, QPoint from, QPoint to) {
  const int dx = std::abs(to.x() - from.x()), dy = -std::abs(to.y() - from.y());
  const int sx = from.x() < to.x() ? 1 : -1, sy = from.y() < to.y() ? 1 : -1;
  int error = dx + dy, x = from.x(), y = from.y();
  while (x != to.x() || y != to.y()) {
    pixels << QPoint(x, y);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// The scope's picture: the black client area, the gray band with the title, the white frame
// and grid of the plot where the scope's last drawing put it, a white square per sample and
// the green caption.
class BarePainterPlot {
 public:
  // After a drawing of the scope, whose plot geometry and marker size it takes.
  BarePainterPlot(const CScope& scope, const char* caption)
      : image_(scope.clientWidth, scope.clientHeight, QImage::Format_RGB32),
        font_(plat::qt::DefaultFont(1.0), &image_),
        scope_(scope),
        halfW_(scope.markerWidth / 2),
        halfH_(scope.markerHeight / 2) {
    const QFontMetrics metrics(plat::qt::DefaultFont(1.0));
    char text[1024];
    ComposeTitleLine(text, sizeof text, scope.formatCode, scope.statsEnabled,
                     EvmFigures{scope.evmDb, scope.evmMinDb, scope.evmMaxDb, scope.evmAvgDb});
    const int width = scope.clientWidth;
    auto centred = [&](const char* s, int top, COLORREF colour, COLORREF background) {
      const QString q = QString::fromLatin1(s);
      return Place(q, width / 2 - metrics.horizontalAdvance(q) / 2, top, colour, background);
    };
    title_ = centred(text, 0, RGB(0, 0, 0), RGB(160, 160, 160));
    caption_ =
        centred(caption, scope.clientHeight - plat::qt::kLineHeight, RGB(0, 200, 0), RGB(0, 0, 0));
    Lines();
  }

  // Begins the painter, draws the plot and leaves the painter to the caller's pieces.
  void Begin(QPainter& painter) {
    painter.begin(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font_);
    painter.fillRect(QRect(0, 0, image_.width(), image_.height()), Qt::black);
    painter.fillRect(QRect(0, 0, image_.width(), plat::qt::kLineHeight), QColor(160, 160, 160));
    for (const QRect& line : lines_) painter.fillRect(line, Qt::white);
    DrawText(painter, title_);
    const CScope& s = scope_;
    const double* iValues = s.iSamples.GetValues();
    const double* qValues = s.qSamples.GetValues();
    for (int k = 0; k < s.iSamples.GetCount(); ++k) {
      const int x = Map(iValues[k], s.xMin, s.xMax, s.xAxisX1, s.xAxisX2);
      const int y = Map(qValues[k], s.yMin, s.yMax, s.yAxisY2, s.yAxisY1);
      painter.fillRect(QRect(x - halfW_, y - halfH_, 2 * halfW_, 2 * halfH_), Qt::white);
    }
    DrawText(painter, caption_);
  }

  void Redraw() {
    QPainter painter;
    Begin(painter);
  }

  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }
  const QFont& Font() const { return font_; }

  // Whether the window's retained image holds the same picture, pixel for pixel.
  bool SameAs(HWND window) const {
    for (int y = 0; y < image_.height(); ++y) {
      for (int x = 0; x < image_.width(); ++x) {
        const QRgb pixel = image_.pixel(x, y);
        if (plat::test::WindowPixel(window, x, y) != RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)))
          return false;
      }
    }
    return true;
  }

  // As the scope maps a value, written out as a hand-written loop would have it.
  static int Map(double value, double lo, double hi, int pixLo, int pixHi) {
    return static_cast<int>(pixLo + (pixHi - pixLo) * (value - lo) / (hi - lo));
  }

 private:
  // The frame's four lines and the grid lines, inside the client area.
  void Lines() {
    const CScope& s = scope_;
    const int left = s.xAxisX1, right = s.xAxisX2, top = s.yAxisY1, bottom = s.yAxisY2;
    const QRect client(0, 0, s.clientWidth, s.clientHeight);
    auto add = [&](const QRect& line) {
      const QRect inside = line & client;
      if (!inside.isEmpty()) lines_.push_back(inside);
    };
    add(QRect(left, top, 1, bottom - top));
    add(QRect(left, bottom, right - left, 1));
    add(QRect(left, top, right - left, 1));
    add(QRect(right, top, 1, bottom - top));
    for (int k = 0; k < s.yGridLines + 1; ++k) {
      const double q = s.yMin + k * (s.yMax - s.yMin) / (s.yGridLines + 1);
      add(QRect(left, Map(q, s.yMin, s.yMax, bottom, top), right - left, 1));
    }
    for (int k = 0; k < s.xGridLines + 1; ++k) {
      const double i = s.xMin + k * (s.xMax - s.xMin) / (s.xGridLines + 1);
      const int x = Map(i, s.xMin, s.xMax, left, right);
      if (x <= right) add(QRect(x, top, 1, bottom - top));
    }
  }

  QImage image_;
  QFont font_;
  const CScope& scope_;
  int halfW_, halfH_;
  PlacedText title_, caption_;
  std::vector<QRect> lines_;
};

}  // namespace bench
