#pragma once
// The I and Q axes labelled in LSB (the raw sample values) at the levels of the frame's ideal
// points: under the plot for I, left of it for Q, each level with a tick at the plot's edge,
// and the names "I" and "Q". Without a constellation, the plot's ends and its centre are
// labelled instead. Levels outside the plot's range (when zoomed in) are left out.
#include <string>
#include <vector>

#include "quality/Constellations.h"
#include "view/PlotMapping.h"

// The room the labels ask for: a column left of the plot and a row under it.
struct AxisMargins {
  int left, bottom;
};
AxisMargins AxisLabelMargins(HDC dc);

// The distinct levels of the ideal points on one axis (I when `qAxis` is false), lowest
// first, within lo..hi; the centre and the ends of lo..hi when there is no reference.
std::vector<double> AxisLevels(const EvmReference* reference, bool qAxis, double lo, double hi);

// A level as it is labelled: whole when it is within 0.05 of a whole number, else to one
// decimal ("64", "180.5").
std::string AxisLevelText(double level);

// The labels around the plot, in the margins left of and under its area; a label that would
// run into the one before it is left out.
void DrawAxisLabels(HDC dc, const PlotMapping& plot, const EvmReference* reference);
