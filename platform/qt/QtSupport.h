#pragma once
// What every part of the Qt backend shares: the application object, made on first need, text
// conversion, colours and the layer's fonts.
//
// The default font stands in for the system font the drawing code was laid out with, in which
// "x" is 8 pixels wide and a line of text is 16 pixels high: DejaVu Sans Bold at 13 pixels,
// whose "x" advances 8 pixels, with the line height fixed at 16 (its own is 15) and the
// baseline 13 pixels below the top. Device contexts of other resolutions (printers, image
// contexts given a line height) scale these metrics, so text is measured at the screen size
// and multiplied: a 600-dpi printer (scale 6.25) gives "x" 50 wide and a line 100 high.
//
// The dialog font stands in for 8-point "MS Sans Serif": DejaVu Sans Condensed at the
// template's point size at 96 dpi (8 pt = 11 px), whose base units are 6 x 13 as the original's.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include "platform/WinTypes.h"

namespace plat::qt {

// Makes the QApplication when there is none yet (the layer is the only one that makes it).
void EnsureApp();

QString FromText(const char* text, int length = -1);
QByteArray ToText(const QString& text);
QColor ToColor(COLORREF color);  // palette-relative colours map to their RGB value
COLORREF FromColor(QColor color);

inline constexpr int kLineHeight = 16;
inline constexpr int kBaseline = 13;
inline constexpr int kFontPixels = 13;

// The default font at a scale (1 on the screen).
QFont DefaultFont(double scale);
// The width of a text in the default font on the screen, in pixels.
int DefaultTextWidth(const QString& text);

// The dialog font for a template's point size (0: 8 point) and its base units.
QFont DialogFont(int pointSize);
struct BaseUnits {
  int x, y;
};
BaseUnits DialogBaseUnits(const QFont& font);

}  // namespace plat::qt

namespace plat::qt {
// Brings a window to the top (where the window system can).
void RaiseWindow(QWidget* widget);
// WM_GETTEXT's rule: at most max - 1 bytes and a zero into buffer; returns the bytes copied.
LRESULT CopyTextOut(const QByteArray& text, WPARAM max, LPARAM buffer);
}  // namespace plat::qt
