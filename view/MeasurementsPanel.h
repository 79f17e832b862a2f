#pragma once
// The panel beside the plot: the figures of the frame shown, the EVM and its statistics, how
// old the frame is, how long the last fetch took and how many frames were fetched, failed and
// repeated, and the feed marked "STALE" once the modem has sent the same frame again three
// times in a row (a frozen demodulator, never to be taken for a clean signal).
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/FrameAnalysis.h"
#include "analysis/FrameExport.h"
#include "platform/Gdi.h"
#include "view/SampleReadout.h"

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
  int repeatsInARow = 0;   // frames in a row byte for byte the same as the one before
  bool hasPicked = false;  // a sample is picked: its readout follows the frame's figures
  SampleReadout picked;
};

// What stays when the panel cannot show every line: the lines of the lowest rank first, and
// of lines of one rank the first ones. A line is never cut: one that does not fit whole
// (across or down) is left out.
enum PanelRank : int {
  kRankStale = 0,        // the feed is stale
  kRankDiagnosis = 1,    // what stands out in the frame
  kRankEvm = 2,          // EVM dB, EVM %, MER dB
  kRankPicked = 3,       // the readout of the sample picked with the mouse
  kRankFrameName = 4,    // the replayed frame's file, place and time
  kRankEvmMore = 5,      // the peak EVM, the statistics
  kRankImpairments = 6,  // offsets, gain imbalance, skew, tangential and radial error, clipping
  kRankAccount = 7,      // the frame's age, the last fetch, the counts of frames
};

struct PanelLine {
  std::string label;  // empty: the value runs from the panel's left edge
  std::string value;
  bool warning = false;  // drawn in the warning colour
  int rank = kRankAccount;
};

// The panel's lines, top to bottom. A figure that does not apply shows "-", +infinity "inf".
std::vector<PanelLine> PanelLines(const PanelData& data);

// The lines of a sample's readout: its index, I and Q, the ideal point decided for it, its
// error in % and its direction, and its phase error ("-" where the frame has no
// constellation).
std::vector<PanelLine> PickedLines(const SampleReadout& readout);

// The width the panel asks for beside the plot, in the device context's font; and the width
// it takes in a client area `clientWidth` wide: that, but never more than two fifths of it.
int PanelWidth(HDC dc);
int PanelWidthIn(int askedWidth, int clientWidth);

// The lines into the rectangle, which is first made black: labels at its left, values in a
// column after the widest label of the lines shown, in light gray (warnings in red); a value
// too wide runs on over the next lines at its spaces, or under its label when the column has
// no room for it. The lines that do not fit whole are left out, by rank (PanelRank); those
// shown keep their order.
void DrawPanel(HDC dc, const RECT& area, const std::vector<PanelLine>& lines);

// Where DrawPanel puts the texts of the lines it shows: each label and each piece of a value,
// with the line it belongs to and its box (its left and top, its text's extent).
struct PanelText {
  int line;
  bool label;
  std::string text;
  RECT box;
};
std::vector<PanelText> LayOutPanel(HDC dc, const RECT& area, const std::vector<PanelLine>& lines);

// The smallest rectangle at (left, top) that shows every line, for the readout beside a plot
// without the panel.
RECT PanelBox(HDC dc, int left, int top, const std::vector<PanelLine>& lines);
