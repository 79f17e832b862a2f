#include "platform/qt/QtSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QFontMetrics>
#include <cmath>

#include "platform/Gdi.h"

namespace plat::qt {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  // Qt keeps argc and argv for the application's life; they must outlive it.
  static int argc = 1;
  static char name[] = "savro";
  static char* argv[] = {name, nullptr};
  // Never deleted: windows and dialogs may live until the process ends. The analyzer reports
  // the pointer's loss at the statement after the new.
  // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
}

QString FromText(const char* text, int length) {
  if (!text) return QString();
  return QString::fromLocal8Bit(text, length);
}

QByteArray ToText(const QString& text) { return text.toLocal8Bit(); }

QColor ToColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF FromColor(QColor color) { return RGB(color.red(), color.green(), color.blue()); }

QFont DefaultFont(double scale) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(kFontPixels * scale))));
  // Plain pixels: a drawn text has exactly the text and background colours.
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

int DefaultTextWidth(const QString& text) {
  static const QFontMetrics* metrics = new QFontMetrics(DefaultFont(1.0));
  return metrics->horizontalAdvance(text);
}

QFont DialogFont(int pointSize) {
  if (pointSize <= 0) pointSize = 8;
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
  return font;
}

BaseUnits DialogBaseUnits(const QFont& font) {
  // As a dialog system derives them: the average width of the 52 letters, rounded, and the
  // height of a line.
  QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return BaseUnits{(letters + 26) / 52, metrics.height()};
}

}  // namespace plat::qt

namespace plat::qt {
void RaiseWindow(QWidget* widget) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;  // it has no stacking
  widget->raise();
  widget->activateWindow();
}

LRESULT CopyTextOut(const QByteArray& text, WPARAM max, LPARAM buffer) {
  auto* out = reinterpret_cast<char*>(buffer);
  if (!out || max == 0) return 0;
  const auto count =
      static_cast<qsizetype>(std::min<WPARAM>(max - 1, static_cast<WPARAM>(text.size())));
  std::copy(text.constData(), text.constData() + count, out);
  out[count] = '\0';
  return static_cast<LRESULT>(count);
}
}  // namespace plat::qt

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a cache for the process's life that the leak checker reports at exit; it
// is the library's, not ours. Every program that uses the layer links this file; weak, so that
// a program with suppressions of its own keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
