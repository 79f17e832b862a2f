#include "platform/qt/QtSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QFontMetrics>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Window.h"

namespace plat::qt {

namespace {

// Qt's messages while the application is made are held: when no display can be opened they
// are replaced by the one line of OpenDisplayOrExit, else they are passed on once it is made.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};

struct MessageFilter {
  QtMessageHandler next = nullptr;
  bool starting = false;
  const char* noDisplay = nullptr;
  std::vector<HeldMessage> held;
};

MessageFilter& Filter() {
  static auto* filter = new MessageFilter();
  return *filter;
}

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (Filter().next) Filter().next(type, context, text);
}

// Qt's notice that XDG_RUNTIME_DIR is unset (it then uses a folder of its own choosing) is
// no news to the user: a normal start prints nothing.
void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  MessageFilter& filter = Filter();
  if (filter.starting && type == QtFatalMsg && filter.noDisplay) {
    // Qt cannot go on without a platform to show windows on.
    std::fprintf(stderr, "%s\n", filter.noDisplay);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (filter.starting && type != QtFatalMsg) {
    filter.held.push_back(
        HeldMessage{type, context.file, context.function, context.category, context.line, text});
    return;
  }
  PassOn(type, context, text);
}

}  // namespace

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  // Qt keeps argc and argv for the application's life; they must outlive it.
  static int argc = 1;
  static char name[] = "savro";
  static char* argv[] = {name, nullptr};
  MessageFilter& filter = Filter();
  filter.next = qInstallMessageHandler(FilterMessage);
  filter.starting = true;
  // Never deleted: windows and dialogs may live until the process ends. The analyzer reports
  // the pointer's loss at the statement after the new.
  // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
  filter.starting = false;
  for (const HeldMessage& m : filter.held) {
    const QMessageLogContext context(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                     m.function.isEmpty() ? nullptr : m.function.constData(),
                                     m.category.isEmpty() ? nullptr : m.category.constData());
    PassOn(m.type, context, m.text);
  }
  filter.held.clear();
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

void plat::OpenDisplayOrExit(const char* noDisplay) {
  qt::Filter().noDisplay = noDisplay;
  qt::EnsureApp();
}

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
// Fontconfig keeps a cache for the process's life that the leak checker reports at exit, and
// so does D-Bus, which Qt's X11 platform opens; they are the libraries', not ours. Every
// program that uses the layer links this file; weak, so that a program with suppressions of
// its own keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
