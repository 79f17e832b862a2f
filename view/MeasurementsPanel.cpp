#include "view/MeasurementsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/Diagnosis.h"
#include "view/DcScope.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kLabelColour = RGB(160, 160, 160);
constexpr COLORREF kValueColour = RGB(255, 255, 255);
constexpr COLORREF kWarningColour = RGB(255, 64, 64);
constexpr int kMargin = 4;
// The widest line the panel is laid out for: the longest label and a long value.
constexpr char kWidthProbe[] = "gain imbalance dB  -100.000";

constexpr char kNone[] = "-";

std::string Fixed(double value, int decimals) {
  if (std::isnan(value)) return kNone;
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Whole(long value) { return std::to_string(value); }

bool NamesModulation(const PanelData& d) { return d.hasFrame && (d.formatCode & 0x0F) != 0; }

// The figures that rest on the frame's constellation.
void AddConstellationLines(const PanelData& d, std::vector<PanelLine>& lines) {
  const FrameFigures& f = d.figures;
  const bool has = d.hasFrame && f.hasConstellation;
  auto figure = [&](double value, int decimals) { return has ? Fixed(value, decimals) : kNone; };
  const EvmReference* reference = d.hasFrame ? FrameReference(d.formatCode) : nullptr;
  // The estimator of that type measures I alone; this figure takes Q in as well.
  const bool iOnly = reference && reference->rule == EvmRule::kIOnly;
  lines.push_back({iOnly ? "EVM % (I and Q)" : "EVM %", figure(f.evmPct, 3)});
  lines.push_back({"MER dB", figure(f.merDb, 2)});
  lines.push_back({"peak EVM %", figure(f.peakEvmPct, 3)});
  lines.push_back({"peak index", has ? Whole(f.peakIndex) : kNone});
  const bool fit = has && f.fitValid;
  lines.push_back({"gain imbalance dB", fit ? Fixed(f.gainImbalanceDb, 3) : kNone});
  lines.push_back({"skew \u00b0", fit ? Fixed(f.skewDeg, 3) : kNone});
  lines.push_back({"tangential \u00b0 RMS", figure(f.tangentialRmsDeg, 2)});
  lines.push_back({"radial % RMS", figure(f.radialRmsPct, 2)});
}

int TextWidth(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Splits a value at its spaces into pieces no wider than `width` (a single word wider than
// that stays whole).
std::vector<std::string> Wrapped(HDC dc, const std::string& text, int width) {
  if (text.find(' ') == std::string::npos || TextWidth(dc, text) <= width) return {text};
  std::vector<std::string> pieces;
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    const std::string longer = line.empty() ? word : std::string(line).append(" ").append(word);
    if (TextWidth(dc, longer) > width && !line.empty()) {
      pieces.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    start = end + 1;
  }
  pieces.push_back(line);
  return pieces;
}

void Text(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

bool FeedIsStale(int repeatsInARow) { return repeatsInARow >= kStaleRepeats; }

std::vector<PanelLine> PanelLines(const PanelData& d) {
  std::vector<PanelLine> lines;
  if (FeedIsStale(d.repeatsInARow)) {
    lines.push_back({"STALE", "", true});
    lines.push_back({"", Whole(d.repeatsInARow) + " repeated frames in a row", true});
  }
  const bool evm = NamesModulation(d) && d.figures.hasConstellation;
  const bool stats = evm && d.statsEnabled;
  lines.push_back({"EVM dB", evm ? Fixed(d.evmDb, 1) : kNone});
  lines.push_back({"best", stats ? Fixed(d.evmMaxDb, 1) : kNone});
  lines.push_back({"worst", stats ? Fixed(d.evmMinDb, 1) : kNone});
  lines.push_back({"mean", stats ? Fixed(d.evmAvgDb, 1) : kNone});
  AddConstellationLines(d, lines);
  const FrameFigures& f = d.figures;
  lines.push_back(
      {"I offset LSB", d.hasFrame ? OffsetText(f, f.iErrorMean, f.iErrorSpread) : kNone});
  lines.push_back(
      {"Q offset LSB", d.hasFrame ? OffsetText(f, f.qErrorMean, f.qErrorSpread) : kNone});
  lines.push_back({"clipped", d.hasFrame ? Whole(f.clipped) : kNone});
  lines.push_back({"frame age s", d.hasFrame && d.frameAgeS >= 0 ? Fixed(d.frameAgeS, 1) : kNone});
  lines.push_back({"last fetch ms", d.lastFetchMs >= 0 ? Fixed(d.lastFetchMs, 0) : kNone});
  lines.push_back({"fetched", Whole(d.fetched)});
  lines.push_back({"failed", Whole(d.failed)});
  lines.push_back({"repeated", Whole(d.repeated)});
  if (d.hasFrame && f.count > 0) lines.push_back({"", DiagnoseFrame(f)});
  return lines;
}

int PanelWidth(HDC dc) { return TextWidth(dc, kWidthProbe) + 2 * kMargin; }

void DrawPanel(HDC dc, const RECT& area, const std::vector<PanelLine>& lines) {
  const ClipTo clip(dc, area);
  {
    const SelectedColours black(dc, kBackground);
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
  }
  int labelWidth = 0;
  for (const PanelLine& line : lines) labelWidth = std::max(labelWidth, TextWidth(dc, line.label));
  SIZE lineSize{0, 0};
  GetTextExtentPoint32A(dc, "x", 1, &lineSize);
  const int left = area.left + kMargin;
  const int valueX = left + labelWidth + 2 * kMargin;
  const KeptTextColours keptText(dc);
  SetBkColor(dc, kBackground);
  int y = area.top + kMargin;
  for (const PanelLine& line : lines) {
    const COLORREF valueColour = line.warning ? kWarningColour : kValueColour;
    const int x = line.label.empty() ? left : valueX;
    if (!line.label.empty() && y + lineSize.cy <= area.bottom) {
      Text(dc, left, y, line.label, line.warning ? kWarningColour : kLabelColour);
    }
    for (const std::string& piece : Wrapped(dc, line.value, area.right - kMargin - x)) {
      if (y + lineSize.cy > area.bottom) return;
      Text(dc, x, y, piece, valueColour);
      y += lineSize.cy;
    }
  }
}
