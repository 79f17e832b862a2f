/*
 * Stretches one black pixel over the area at alpha 128 of 255, so a channel at 200 ends near 100.
 */
#include "view/DimmedPlot.h"

void DimPlot(HDC dc, const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;
  HDC black = CreateImageDC(1, 1);  // an image context starts black
  AlphaBlend(dc, area.left, area.top, width, height, black, 0, 0, 1, 1,
             BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0});
  DeleteDC(black);
}
