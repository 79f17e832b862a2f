#pragma once
// The window's account of the frames it receives, which the view pieces draw from: the bytes
// of the latest frame and of the one shown, when it came, how long the fetch took, how many
// were fetched, failed and repeated (byte for byte the same as the one before: a frozen
// demodulator), and the persistence map and trend that collect while their item is on.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/DensityMap.h"
#include "analysis/FrameAnalysis.h"
#include "analysis/TrendBuffer.h"
#include "view/MeasurementsPanel.h"

struct FrameBytes {
  unsigned char bytes[2050] = {};
  int length = 0;
  std::int64_t timeMs = 0;  // when it arrived (or, replayed, when it was recorded; 0 unknown)
};

// The samples of a frame as CSV (Export Samples), as analysis/FrameExport writes them.
std::string SamplesCsv(const FrameBytes& frame, int formatCode);

// Seconds of the one monotonic clock the trend is kept on.
double MonotonicSeconds();

class FrameBook {
 public:
  // The raw bytes of a frame as the fetch received them, before they are decoded.
  void Receive(const unsigned char* bytes, int length);
  // The end of one fetch: whether it gave a frame, how long it took, and the time the frame
  // is of.
  void FetchEnded(bool ok, double seconds, std::int64_t timeMs);
  // The latest frame becomes the one shown, with its figures.
  void Show(int formatCode, const double* iValues, const double* qValues, int count);
  // Adds the latest frame to the collectors that are on; trendTimeS on one monotonic clock.
  void Collect(bool persistence, bool trend, double trendTimeS, int formatCode,
               const double* iValues, const double* qValues, int count, double evmDb);

  // Three repeated frames in a row.
  bool Stale() const { return FeedIsStale(repeatsInRow); }

  FrameBytes latest;
  FrameBytes shown;
  FrameFigures shownFigures;
  int shownFormatCode = 0;
  std::vector<double> shownI, shownQ;  // the samples of the frame shown
  double lastFetchS = 0.0;
  long fetched = 0;
  long failed = 0;
  long repeated = 0;
  int repeatsInRow = 0;
  DensityMap density;
  TrendBuffer trend;

 private:
  FrameBytes incoming;
};
