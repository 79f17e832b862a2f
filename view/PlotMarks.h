#pragma once
// Marks over the plot for the analyser's tools: the sample picked with the mouse (a white
// sight: four arms around it with a gap where the marker is) and the sample of the peak error
// (a diamond), each in a colour that stands apart from the persistence map's ramp; and the
// sample nearest a point of the plot, which a click picks.
#include "view/PlotMapping.h"

inline constexpr COLORREF kPickedMarkColour = RGB(255, 255, 255);
inline constexpr COLORREF kPeakMarkColour = RGB(0, 255, 255);

// The index of the sample (raw values 0..255) whose marker's centre lies nearest the pixel
// (x, y), if it lies within `reach` pixels of it (and inside the plot); -1 when none does.
// Of samples equally near, the first.
int NearestSample(const PlotMapping& plot, const double* iValues, const double* qValues, int count,
                  int x, int y, int reach);

// How near a click must come to a marker to pick it, in pixels.
int PickReach(const PlotMapping& plot);

// The sight around the sample at (i, q), within the plot's area.
void DrawPickedMark(HDC dc, const PlotMapping& plot, double i, double q);
// The diamond around the sample at (i, q), within the plot's area.
void DrawPeakMark(HDC dc, const PlotMapping& plot, double i, double q);
