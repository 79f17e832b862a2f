#pragma once
// The colour bar of the persistence map beside the plot: under the title "hits", the ramp
// from the colour of a single hit (at the bottom) up to that of the fullest cell (at the
// top), with the counts at its ticks, so each colour of the map reads as a number of hits.
#include <vector>

#include "platform/Gdi.h"

// The width the bar asks for beside the plot, in the device context's font.
int DensityLegendWidth(HDC dc);

// The counts marked on the bar, lowest first: 1, the powers of ten between and maxCount
// (none when no cell has a hit).
std::vector<int> LegendCounts(int maxCount);

// Where a count lies on a bar whose rows run from `top` down to `bottom` (both included):
// 1 at the bottom, maxCount at the top, in between as the map colours it (by log(1 + count)).
int LegendRow(int count, int maxCount, int top, int bottom);

// The bar into the rectangle, which is first made black.
void DrawDensityLegend(HDC dc, const RECT& area, int maxCount);
