#pragma once
// The printed page's geometry in printer pixels, from the page size and the sizes of the
// texts "Plot" and "x" in the printer's font. Divisions of integers truncate toward zero.
//   margin       W * 0.05 * 0.5, truncated (2.5 % of the page width)
//   titleHeight  1.5 text heights of "Plot", truncated
//   markerW, H   a quarter of the width and an eighth of the height of "x"
//   frame        left margin + markerW, right W - margin, top titleHeight,
//                bottom H - titleHeight - markerH
#include "platform/WinTypes.h"

struct PrintLayout {
  int margin;
  int titleHeight;
  int markerW;
  int markerH;
  int plotLeft;
  int plotRight;
  int plotTop;
  int plotBottom;
};

PrintLayout MakePrintLayout(int width, int height, SIZE plotText, SIZE xText);
// The title's top-left corner: centred across the page, a quarter of its height down.
POINT PrintTitlePosition(int width, SIZE titleText);
// A sample's marker, centred on its pixel: corners (x - w/2, y + h/2) and (x + w/2, y - h/2).
RECT PrintMarker(const PrintLayout& layout, int x, int y);
