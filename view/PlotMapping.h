#pragma once
// The scope's mapping of sample values onto the pixels of its last drawing, for the pieces
// drawn over the plot: I from the plot's left edge (xMin) to its right edge (xMax), Q from its
// bottom edge (yMin) up to its top edge (yMax), through CScope::MapToPixel as the markers are.
#include "display/CScope.h"
#include "platform/Gdi.h"

struct PlotMapping {
  double xMin, xMax, yMin, yMax;
  int left, right, bottom, top;
  int markerWidth, markerHeight;

  static PlotMapping Of(const CScope& scope);

  int X(double i) const { return CScope::MapToPixel(i, xMin, xMax, left, right); }
  int Y(double q) const { return CScope::MapToPixel(q, yMin, yMax, bottom, top); }
  // The pixels of the plot, its right and bottom edges (where xMax and yMin lie) included.
  RECT Area() const { return RECT{left, top, right + 1, bottom + 1}; }
};
