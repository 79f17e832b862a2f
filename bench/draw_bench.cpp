// One Draw of a whole frame (1024 markers, grid, title line and caption) into the main
// window's retained image, as each tick of real-time update does; and the same redraw beside
// bare QPainter calls that put the same pixels into an image of the same size, with the ratio
// of the two.
#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "display/CScope.h"
#include "display/TitleLine.h"
#include "link/FrameNames.h"
#include "platform/Gdi.h"
#include "platform/TestHooks.h"
#include "platform/Window.h"
#include "platform/qt/QtSupport.h"
#include "sim/FrameSynth.h"

namespace {

constexpr double kGoal = 1.2;
constexpr int kBatch = 4;
constexpr char kCaption[] = "Rack 4, modem 2";

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PlainProc;
  windowClass.hInstance = GetModuleInstance();
  windowClass.hbrBackground = CreateSolidBrush(PALETTERGB(0, 0, 0));
  windowClass.lpszClassName = "DrawBench";
  RegisterClassExA(&windowClass);
  HWND window =
      CreateWindowExA(0, "DrawBench", "draw", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      width, height, nullptr, nullptr, GetModuleInstance(), nullptr);
  ShowWindow(window, SW_SHOW);
  return window;
}

// A scope as real-time update leaves it: a 16QAM frame of the RDX-7310 decoded, statistics
// on, an address and a caption.
void PrepareScope(HWND window, CScope& scope) {
  RECT client{};
  GetClientRect(window, &client);
  scope.clientWidth = client.right - client.left;
  scope.clientHeight = client.bottom - client.top;
  scope.address = "127.0.0.1:2121";
  scope.SetCaption(kCaption);
  unsigned char frame[kLongFrameBytes];
  FrameSynth(7).Make(0, 5, 25.0, frame);
  scope.DecodeFrame(frame, kLongFrameBytes);
  scope.EnableStats();
}

void DrawFrame(benchmark::State& state) {
  HWND window = MakeWindow(800, 600);
  CScope scope(window);
  PrepareScope(window, scope);
  for (auto _ : state) scope.Draw(window);
  state.counters["markers"] = scope.iSamples.GetCount();
  state.SetLabel(std::to_string(scope.clientWidth) + " x " + std::to_string(scope.clientHeight));
  DestroyWindow(window);
}

BENCHMARK(DrawFrame)->Unit(benchmark::kMicrosecond);

// The floor: a hand-written redraw of the same picture with QPainter alone. The texts and the
// grid are laid out once (they do not change from frame to frame); each redraw begins a
// painter on the image, fills the background, the band, the frame and grid lines, the two
// texts on their opaque backgrounds and one rectangle per sample, mapped from its values.
class BarePainterPlot {
 public:
  BarePainterPlot(const CScope& scope, int width, int height)
      : image_(width, height, QImage::Format_RGB32),
        font_(plat::qt::DefaultFont(1.0), &image_),
        width_(width),
        height_(height),
        titleHeight_(plat::qt::kLineHeight),
        count_(scope.iSamples.GetCount()),
        iValues_(scope.iSamples.GetValues()),
        qValues_(scope.qSamples.GetValues()) {
    const QFontMetrics metrics(plat::qt::DefaultFont(1.0));
    markerHalf_ = metrics.horizontalAdvance(QStringLiteral("x")) / 4 / 2;
    char text[1024];
    ComposeTitleLine(text, sizeof text, scope.formatCode, scope.statsEnabled,
                     EvmFigures{scope.evmDb, scope.evmMinDb, scope.evmMaxDb, scope.evmAvgDb});
    title_ = Place(QString::fromLatin1(text), 0, metrics);
    caption_ = Place(QString::fromLatin1(kCaption), height_ - plat::qt::kLineHeight, metrics);
    Lines(scope);
  }

  void Redraw() {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font_);
    painter.fillRect(QRect(0, 0, width_, height_), kBlack);
    painter.fillRect(QRect(0, 0, width_, titleHeight_), kGray);
    for (const QRect& line : lines_) painter.fillRect(line, kWhite);
    DrawText(painter, title_, kBlack, kGray);
    for (int k = 0; k < count_; ++k) {
      const int x = Map(iValues_[k], 0, width_);
      const int y = Map(qValues_[k], height_, titleHeight_);
      painter.fillRect(QRect(x - markerHalf_, y - markerHalf_, 2 * markerHalf_, 2 * markerHalf_),
                       kWhite);
    }
    DrawText(painter, caption_, kGreen, kBlack);
  }

  const QImage& Image() const { return image_; }

 private:
  struct PlacedText {
    QString text;
    QRect box;
  };

  // An axis value of 0..255 to its pixel, inline as a hand-written loop would have it.
  static int Map(double value, int pixLo, int pixHi) {
    return static_cast<int>(pixLo + (pixHi - pixLo) * value / 255.0);
  }

  PlacedText Place(const QString& text, int top, const QFontMetrics& metrics) const {
    const int width = metrics.horizontalAdvance(text);
    return PlacedText{text, QRect(width_ / 2 - width / 2, top, width, plat::qt::kLineHeight)};
  }

  // The frame's left and top lines and the grid lines that fall inside the image.
  void Lines(const CScope& scope) {
    lines_.push_back(QRect(0, titleHeight_, 1, height_ - titleHeight_));
    lines_.push_back(QRect(0, titleHeight_, width_, 1));
    for (int k = 0; k < scope.yGridLines + 1; ++k) {
      const double q = k * 255.0 / (scope.yGridLines + 1);
      const int y = CScope::MapToPixel(q, 0.0, 255.0, height_, titleHeight_);
      if (y < height_) lines_.push_back(QRect(0, y, width_, 1));
    }
    for (int k = 0; k < scope.xGridLines + 1; ++k) {
      const double i = k * 255.0 / (scope.xGridLines + 1);
      const int x = CScope::MapToPixel(i, 0.0, 255.0, 0, width_);
      if (x < width_) lines_.push_back(QRect(x, titleHeight_, 1, height_ - titleHeight_));
    }
  }

  static void DrawText(QPainter& painter, const PlacedText& text, const QColor& colour,
                       const QColor& background) {
    painter.fillRect(text.box, background);
    painter.setPen(colour);
    painter.drawText(QPoint(text.box.left(), text.box.top() + plat::qt::kBaseline), text.text);
  }

  inline static const QColor kBlack{0, 0, 0};
  inline static const QColor kGray{160, 160, 160};
  inline static const QColor kWhite{255, 255, 255};
  inline static const QColor kGreen{0, 200, 0};

  QImage image_;
  QFont font_;
  int width_;
  int height_;
  int titleHeight_;
  int markerHalf_ = 0;
  int count_;
  const double* iValues_;
  const double* qValues_;
  PlacedText title_;
  PlacedText caption_;
  std::vector<QRect> lines_;
};

// Both sides must have drawn the same picture, pixel for pixel.
bool SamePicture(HWND window, const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (plat::test::WindowPixel(window, x, y) != RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)))
        return false;
    }
  }
  return true;
}

void DrawBesideBarePainter(benchmark::State& state) {
  HWND window = MakeWindow(800, 600);
  {
    CScope scope(window);
    PrepareScope(window, scope);
    BarePainterPlot bare(scope, scope.clientWidth, scope.clientHeight);
    auto ours = [&] { scope.Draw(window); };
    auto floor = [&] { bare.Redraw(); };
    ours();
    floor();
    if (SamePicture(window, bare.Image())) {
      bench::RunSideBySide(state, kBatch, ours, floor);
      state.SetLabel(std::to_string(scope.clientWidth) + " x " +
                     std::to_string(scope.clientHeight));
    } else {
      state.SkipWithError("the bare painter and Draw drew different pictures");
    }
  }
  DestroyWindow(window);
}

BENCHMARK(DrawBesideBarePainter)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", bench::Smallest);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display is not needed to draw the image
  return bench::RunWithRatios(argc, argv, kGoal);
}
