#pragma once
// Where the plot, the measurements panel and the trend strip lie in the client area. The
// title band keeps the top; the panel takes a column at the right down to the caption's line
// (the last line of text, where the caption is drawn), the strip a band under the plot that
// ends above that line, and the plot the rest, or with square aspect the largest rectangle of
// I and Q at the same scale centred in the rest. Nothing on, the plot is what the scope draws
// by itself: the client area under the band.
//
// The persistence map's colour bar takes a column at the right of the rest (with square aspect
// moved in to just right of the square), and the axis labels a column left of the plot and a
// row under it (above the strip or the caption's line).
//
// The window gives the scope's plotLayout a function of these, which the scope calls with the
// band's height in every drawing.
#include "platform/Gdi.h"

struct LayoutRequest {
  int clientWidth = 0, clientHeight = 0;
  int titleHeight = 0;  // also the height of the caption's line
  int panelWidth = 0;   // 0: no panel
  bool trend = false;
  bool square = false;
  double iSpan = 255.0, qSpan = 255.0;  // xMax - xMin and yMax - yMin
  int legendWidth = 0;                  // 0: no colour bar
  int axisLeft = 0, axisBottom = 0;     // 0: no axis labels
};

struct ViewLayout {
  RECT plot;
  RECT panel;   // empty without the panel
  RECT trend;   // empty without the strip
  RECT legend;  // empty without the colour bar
};

// The strip's height: a fifth of the client area, at least four lines of text.
int TrendStripHeight(int clientHeight, int lineHeight);

// The largest rectangle inside `area` in which I and Q have the same pixels per unit, centred
// in it (the spare pixels split, the odd one to the right and bottom).
RECT SquarePlot(const RECT& area, double iSpan, double qSpan);

ViewLayout LayOutView(const LayoutRequest& request);
