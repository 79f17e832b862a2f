#include "view/DensityLegend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "view/DcScope.h"
#include "view/DensityView.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kLabelColour = RGB(160, 160, 160);
constexpr int kMargin = 4;
constexpr int kBarWidth = 8;
constexpr int kTick = 3;
// The widest count: every sample of every frame the map keeps on one cell.
constexpr char kWidestCount[] = "32768";
constexpr char kTitle[] = "hits";

SIZE Extent(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

// The place of a count between a single hit (0) and the fullest cell (1).
double Level(int count, int maxCount) {
  if (maxCount <= 1) return 1.0;
  const double single = std::log1p(1.0);
  const double full = std::log1p(maxCount);
  return (std::log1p(count) - single) / (full - single);
}

}  // namespace

int DensityLegendWidth(HDC dc) {
  return kMargin + kBarWidth + kTick + kMargin + Extent(dc, kWidestCount).cx + kMargin;
}

std::vector<int> LegendCounts(int maxCount) {
  std::vector<int> counts;
  if (maxCount <= 0) return counts;
  counts.push_back(1);
  for (int power = 10; power < maxCount; power *= 10) counts.push_back(power);
  if (maxCount > 1) counts.push_back(maxCount);
  return counts;
}

int LegendRow(int count, int maxCount, int top, int bottom) {
  return bottom - static_cast<int>(std::lround(Level(count, maxCount) * (bottom - top)));
}

void DrawDensityLegend(HDC dc, const RECT& area, int maxCount) {
  const ClipTo clip(dc, area);
  {
    const SelectedColours black(dc, kBackground);
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
  }
  const int lineHeight = Extent(dc, kTitle).cy;
  const KeptTextColours keptText(dc);
  SetBkColor(dc, kBackground);
  SetTextColor(dc, kLabelColour);
  const int left = area.left + kMargin;
  TextOutA(dc, left, area.top, kTitle, static_cast<int>(sizeof kTitle - 1));
  // Half a line of room above the top row and below the bottom row for their labels.
  const int top = area.top + lineHeight + lineHeight / 2;
  const int bottom = area.bottom - 1 - lineHeight / 2;
  if (bottom <= top || maxCount <= 0) return;

  // The column of colours, top row first, stretched to the bar's width.
  // A row's ramp entry is the one the map gives the count that lies there.
  const double single = maxCount > 1 ? std::log1p(1.0) / std::log1p(maxCount) : 1.0;
  std::vector<std::uint32_t> column(static_cast<std::size_t>(bottom - top + 1));
  for (int y = top; y <= bottom; ++y) {
    const double level = static_cast<double>(bottom - y) / (bottom - top);
    const long index = std::lround(255.0 * (single + (1.0 - single) * level));
    const std::uint32_t rgb = kInfernoRamp[std::clamp(index, 0L, 255L)];
    column[static_cast<std::size_t>(y - top)] = rgb;  // 0xRRGGBB is the image's byte order
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = -(bottom - top + 1);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(dc, left, top, kBarWidth, bottom - top + 1, 0, 0, 1, bottom - top + 1,
                column.data(), &info, DIB_RGB_COLORS, SRCCOPY);

  // Ticks and counts, the ends first so that a count between gives way to them.
  const std::vector<int> counts = LegendCounts(maxCount);
  std::vector<int> order;
  order.push_back(static_cast<int>(counts.size()) - 1);
  if (counts.size() > 1) order.push_back(0);
  for (int k = 1; k + 1 < static_cast<int>(counts.size()); ++k) order.push_back(k);
  std::vector<std::pair<int, int>> taken;  // label rows drawn, top and bottom
  const SelectedColours pen(dc, kLabelColour);
  for (int k : order) {
    const int count = counts[static_cast<std::size_t>(k)];
    const int y = LegendRow(count, maxCount, top, bottom);
    const int labelTop =
        std::clamp(y - lineHeight / 2, area.top + lineHeight, area.bottom - lineHeight);
    const bool clear = std::none_of(taken.begin(), taken.end(), [&](const auto& rows) {
      return labelTop < rows.second && labelTop + lineHeight > rows.first;
    });
    if (!clear) continue;
    taken.emplace_back(labelTop, labelTop + lineHeight);
    MoveToEx(dc, left + kBarWidth, y, nullptr);
    LineTo(dc, left + kBarWidth + kTick, y);
    const std::string text = std::to_string(count);
    TextOutA(dc, left + kBarWidth + kTick + kMargin, labelTop, text.c_str(),
             static_cast<int>(text.size()));
  }
}
