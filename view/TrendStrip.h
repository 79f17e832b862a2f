#pragma once
// The strip below the plot: the EVM and MER in dB of the frames of the last span of time
// (TrendBuffer), oldest at the left and now at the right, with the EVM limit as a line across.
// A scale at the left, fitted to the figures and the limit with at least three labelled
// ticks (the limit always inside it, never on its edge), and a time axis at the bottom with
// labelled ticks back from "now"; the span is named at the top with the lines' names. The MER
// is dashed over the EVM, so it shows where the two are equal; when they are equal in every
// frame one line is drawn, named "EVM = MER".
#include <string>
#include <vector>

#include "analysis/TrendBuffer.h"
#include "platform/Gdi.h"

inline constexpr COLORREF kTrendEvmColour = RGB(255, 255, 255);
inline constexpr COLORREF kTrendMerColour = RGB(96, 160, 255);
inline constexpr COLORREF kTrendLimitColour = RGB(255, 200, 0);

struct TrendScale {
  double lowDb, highDb;
  double stepDb = 0.0;  // between ticks, from lowDb
};

// The scale of the figures (finite ones only) and the limit (when finite): from a multiple of
// a step of 1, 2 or 5 times a power of ten to another, at least a little beyond each of them,
// with at least three ticks and, where the step allows, no more than `ticksAtMost`.
TrendScale FitTrendScale(const TrendBuffer& trend, double limitDb, int ticksAtMost);

// A tick's label: as many decimals as the step needs ("24", "24.5").
std::string TrendScaleText(double db, double stepDb);

// The time between ticks on an axis `widthPixels` wide showing `spanS` seconds, so that
// labels of `labelPixels` fit between them: 5, 10, 15 or 30 s (for a span under 2 minutes), or
// 1, 2, 5, 10, 20, 30 or 60 min.
double TrendTimeStep(double spanS, int widthPixels, int labelPixels);
// A tick's label, `agoS` seconds before now: "now", "-30 s", "-2 min"; and a span of time as
// the strip names it: "30 s", "10 min".
std::string TrendTimeText(double agoS);
std::string TrendSpanText(double seconds);

// Whether every frame's MER equals its EVM (to within 0.005 dB), so that one line shows both.
bool MerEqualsEvm(const TrendBuffer& trend);

// Where a figure lies in the graph [left, right) x [top, bottom): time nowS - span at the
// left edge and nowS at the right edge's last pixel; the scale's low end on the bottom pixel,
// its high end on the top one; figures past the scale are held at its ends.
POINT TrendPixel(const RECT& graph, const TrendScale& scale, double spanS, double nowS,
                 double timeS, double db);

// The polylines of one series (EVM, or MER when `mer`): the points in time order, a new line
// starting after a figure that is not finite (an error-free frame's infinite MER).
std::vector<std::vector<POINT>> TrendLines(const TrendBuffer& trend, bool mer, const RECT& graph,
                                           const TrendScale& scale, double nowS);

// The dashes of polylines: the pieces of them whose segments begin in every other run of
// `dash` pixels across.
std::vector<std::vector<POINT>> Dashed(const std::vector<std::vector<POINT>>& lines, int dash);

// Where the graph lies in a strip's rectangle, in the device context's font: inside the frame,
// right of the scale's labels and above the time axis.
RECT TrendGraph(HDC dc, const RECT& area);

// The strip: black, a gray frame, the scale and the time axis, the limit line, the EVM and the
// MER lines, and at the graph's top left the names of the lines and the span.
void DrawTrendStrip(HDC dc, const RECT& area, const TrendBuffer& trend, double limitDb,
                    double nowS);
