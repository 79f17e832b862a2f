#pragma once
// The panel beside the plot: the figures of the frame shown, the EVM and its statistics, how
// old the frame is, how long the last fetch took and how many frames were fetched, failed and
// repeated, and the feed marked "STALE" once the modem has sent the same frame again three
// times in a row (a frozen demodulator, never to be taken for a clean signal).
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/FrameAnalysis.h"
#include "platform/Gdi.h"

// Repeats in a row from which the feed is stale.
inline constexpr int kStaleRepeats = 3;

struct PanelData {
  bool hasFrame = false;  // a frame is shown
  std::int32_t formatCode = 0;
  FrameFigures figures;  // of the frame shown
  // The title line's EVM and, while statistics are collected, its highest, lowest and mean.
  double evmDb = 0.0;
  bool statsEnabled = false;
  double evmMaxDb = 0.0, evmMinDb = 0.0, evmAvgDb = 0.0;
  double frameAgeS = -1.0;    // since the frame shown was fetched; negative: unknown
  double lastFetchMs = -1.0;  // the time the last fetch took; negative: none yet
  long fetched = 0, failed = 0, repeated = 0;
  int repeatsInARow = 0;  // frames in a row byte for byte the same as the one before
};

struct PanelLine {
  std::string label;  // empty: the value runs from the panel's left edge
  std::string value;
  bool warning = false;  // drawn in the warning colour
};

bool FeedIsStale(int repeatsInARow);

// The panel's lines, top to bottom. A figure that does not apply shows "-", +infinity "inf".
std::vector<PanelLine> PanelLines(const PanelData& data);

// The width the panel asks for beside the plot, in the device context's font.
int PanelWidth(HDC dc);

// The lines into the rectangle, which is first made black: labels at its left, values in a
// column after the widest label, in light gray (warnings in red); a value too wide runs on over
// the next lines at its spaces, and lines below the rectangle's bottom are left out.
void DrawPanel(HDC dc, const RECT& area, const std::vector<PanelLine>& lines);
