/*
 * Raw bytes and decoded samples arrive separately: Receive parks the bytes, FetchEnded promotes
 * them to the latest frame if the fetch succeeded, and Show and Collect analyse the samples their
 * caller passes in. A failed fetch leaves the latest frame and the run of repeats as they were.
 */
#include "app/FrameBook.h"

#include <algorithm>
#include <cstring>

void FrameBook::Receive(const unsigned char* bytes, int length) {
  if (length > static_cast<int>(sizeof incoming.bytes)) length = sizeof incoming.bytes;
  std::memcpy(incoming.bytes, bytes, static_cast<std::size_t>(length));
  incoming.length = length;
}

// A repeat is judged against the frame before, fetched or not shown.
void FrameBook::FetchEnded(bool ok, double seconds, std::int64_t timeMs) {
  lastFetchS = seconds;
  if (!ok) {
    ++failed;
    return;
  }
  ++fetched;
  // The count already includes this frame, so above 1 means there is one before it to compare
  // with. Equal lengths are checked first, so memcmp covers only bytes that both frames hold.
  const bool repeat =
      fetched > 1 && incoming.length == latest.length &&
      std::memcmp(incoming.bytes, latest.bytes, static_cast<std::size_t>(latest.length)) == 0;
  if (repeat) {
    ++repeated;
    ++repeatsInRow;
  } else {
    repeatsInRow = 0;
  }
  latest = incoming;
  // Set after the copy, which would otherwise overwrite it with the time held in incoming.
  latest.timeMs = timeMs;
}

void FrameBook::Show(int formatCode, const double* iValues, const double* qValues, int count) {
  shown = latest;
  shownFormatCode = formatCode;
  shownI.assign(iValues, iValues + std::max(count, 0));
  shownQ.assign(qValues, qValues + std::max(count, 0));
  shownFigures = count > 0 ? AnalyseFrame(formatCode, iValues, qValues, count) : FrameFigures{};
}

void FrameBook::Collect(bool persistence, bool trendOn, double trendTimeS, int formatCode,
                        const double* iValues, const double* qValues, int count, double evmDb) {
  if (count <= 0) return;
  if (persistence) density.AddFrame(iValues, qValues, count);
  if (trendOn) {
    const FrameFigures figures = AnalyseFrame(formatCode, iValues, qValues, count);
    if (figures.hasConstellation) trend.Add(trendTimeS, evmDb, figures.merDb);
  }
}
