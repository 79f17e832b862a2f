#pragma once
// The strip below the plot: the EVM and MER in dB of the frames of the last span of time
// (TrendBuffer), oldest at the left and now at the right, on a scale from 0 dB up to the next
// 10 dB above the highest figure or the limit, with the EVM limit as a line across.
#include <vector>

#include "analysis/TrendBuffer.h"
#include "platform/Gdi.h"

inline constexpr COLORREF kTrendEvmColour = RGB(255, 255, 255);
inline constexpr COLORREF kTrendMerColour = RGB(96, 160, 255);
inline constexpr COLORREF kTrendLimitColour = RGB(255, 200, 0);

struct TrendScale {
  double lowDb, highDb;
};

// 0 dB to the smallest multiple of 10 dB at or above every finite figure and the limit
// (at least 10 dB).
TrendScale TrendScaleOf(const TrendBuffer& trend, double limitDb);

// Where a figure lies in the graph [left, right) x [top, bottom): time nowS - span at the
// left edge and nowS at the right edge's last pixel; the scale's low end on the bottom pixel,
// its high end on the top one; figures past the scale are held at its ends.
POINT TrendPixel(const RECT& graph, const TrendScale& scale, double spanS, double nowS,
                 double timeS, double db);

// The polylines of one series (EVM, or MER when `mer`): the points in time order, a new line
// starting after a figure that is not finite (an error-free frame's infinite MER).
std::vector<std::vector<POINT>> TrendLines(const TrendBuffer& trend, bool mer, const RECT& graph,
                                           const TrendScale& scale, double nowS);

// The strip: black, a gray frame, the limit line, the MER and then the EVM line, and the
// labels "EVM", "MER" and the top of the scale at its top left.
void DrawTrendStrip(HDC dc, const RECT& area, const TrendBuffer& trend, double limitDb,
                    double nowS);
