#include "view/DensityView.h"

#include <algorithm>
#include <cmath>

#include "view/DcScope.h"

namespace {

constexpr int kSide = DensityMap::kSide;

}  // namespace

std::uint32_t DensityColour(int count, int maxCount) {
  if (count <= 0 || maxCount <= 0) return 0;
  const double level = std::log1p(count) / std::log1p(maxCount);
  const long index = std::lround(255.0 * std::min(level, 1.0));
  return kInfernoRamp[index];
}

DensityImage::DensityImage() : pixels(static_cast<std::size_t>(kSide * kSide), 0), info{} {
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kSide;
  info.bmiHeader.biHeight = kSide;  // bottom-up, as the map's rows run
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
}

bool DensityImage::Update(const DensityMap& map) {
  if (coloured && map.Generation() == generation) return false;
  // Every count up to the highest gets its colour once; the cells then look theirs up.
  maxCount = map.MaxCount();
  colourOfCount.resize(static_cast<std::size_t>(maxCount) + 1);
  for (int count = 0; count <= maxCount; ++count) {
    colourOfCount[static_cast<std::size_t>(count)] = DensityColour(count, maxCount);
  }
  const std::uint16_t* counts = map.Counts();
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = colourOfCount[counts[k]];
  generation = map.Generation();
  coloured = true;
  return true;
}

std::uint32_t DensityImage::Cell(int i, int q) const {
  return pixels[static_cast<std::size_t>(q) * kSide + static_cast<std::size_t>(i)];
}

// Cell v spans the values v - 0.5 to v + 0.5 on each axis. Only the cells that reach into the
// plot's range are stretched (all of them at the whole range), so a plot zoomed far in does
// not stretch the image far past its edges.
void DensityImage::Draw(HDC dc, const PlotMapping& plot) const {
  const ClipTo clip(dc, plot.Area());
  auto first = [](double lo) {
    return std::clamp(static_cast<int>(std::floor(lo + 0.5)), 0, kSide - 1);
  };
  auto last = [](double hi) {
    return std::clamp(static_cast<int>(std::ceil(hi - 0.5)), 0, kSide - 1);
  };
  const int i0 = first(plot.xMin), i1 = last(plot.xMax);
  const int q0 = first(plot.yMin), q1 = last(plot.yMax);
  const int left = plot.X(i0 - 0.5);
  const int right = plot.X(i1 + 0.5);
  const int top = plot.Y(q1 + 0.5);
  const int bottom = plot.Y(q0 - 0.5);
  // Rows count up from Q = 0, so the source's bottom row is q0.
  StretchDIBits(dc, left, top, right - left, bottom - top, i0, q0, i1 - i0 + 1, q1 - q0 + 1,
                pixels.data(), &info, DIB_RGB_COLORS, SRCPAINT);
}
