#pragma once
// What a frame is written out as, wherever it is saved or served: its samples as CSV with
// their ideal points and errors (the window's Export Samples, the web view's samples.csv),
// and the rule by which repeated frames make a feed stale (the window's panel, the fleet).
#include <string>

// Repeats in a row (frames byte for byte the same as the one before) from which the feed is
// stale: a frozen demodulator, never to be taken for a clean signal.
inline constexpr int kStaleRepeats = 3;
inline bool FeedIsStale(int repeatsInARow) { return repeatsInARow >= kStaleRepeats; }

// "index,i,q,ideal_i,ideal_q,error" and one row per sample of the frame's bytes (I and Q by
// turns): the raw values, the ideal point the estimator chooses in the same units ("%.4f")
// and the error vector's length; the last three empty where the frame has no constellation.
std::string SamplesCsv(const unsigned char* bytes, int length, int formatCode);
