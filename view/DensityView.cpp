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

// Cell v spans the values v - 0.5 to v + 0.5 on each axis.
void DensityImage::Draw(HDC dc, const PlotMapping& plot) const {
  const ClipTo clip(dc, plot.Area());
  const int left = plot.X(-0.5);
  const int right = plot.X(kSide - 0.5);
  const int top = plot.Y(kSide - 0.5);
  const int bottom = plot.Y(-0.5);
  StretchDIBits(dc, left, top, right - left, bottom - top, 0, 0, kSide, kSide, pixels.data(), &info,
                DIB_RGB_COLORS, SRCPAINT);
}
