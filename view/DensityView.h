#pragma once
// The persistence of the last frames: the density map coloured on a perceptual ramp from dark
// to bright, each sample value (I, Q) a cell centred on where its marker would be. The image
// is kept and coloured again only when the map's generation has moved.
#include <cstdint>
#include <vector>

#include "analysis/DensityMap.h"
#include "view/PlotMapping.h"

// The inferno ramp, from black-violet (0) to pale yellow (255), as 0xRRGGBB.
extern const std::uint32_t kInfernoRamp[256];

// The colour (0xRRGGBB) of a cell of `count` hits when the fullest cell has maxCount: black
// for none, else the ramp at 255 log(1 + count) / log(1 + maxCount), so that a single stray
// hit still shows beside a cluster of hundreds.
std::uint32_t DensityColour(int count, int maxCount);

class DensityImage {
 public:
  DensityImage();

  // Colours the image afresh when the map is not the one it was last coloured from (by its
  // generation); returns whether it did.
  bool Update(const DensityMap& map);
  // The colour of cell (i, q), 0xRRGGBB.
  std::uint32_t Cell(int i, int q) const;
  // The count of the fullest cell of the map the image was last coloured from.
  int MaxCount() const { return maxCount; }

  // Ors the image into the plot (cells without hits leave the plot as it is; grid lines and
  // white markers stay white), within the plot's area.
  void Draw(HDC dc, const PlotMapping& plot) const;

 private:
  std::vector<std::uint32_t> pixels;  // bottom-up: row q holds Q value q
  std::vector<std::uint32_t> colourOfCount;
  BITMAPINFO info;
  std::uint64_t generation = 0;
  int maxCount = 0;
  bool coloured = false;
};
