#pragma once
// Frames of the synthesiser, analysed: the ground truth the analysis tests measure against.
#include <vector>

#include "analysis/FrameAnalysis.h"
#include "sim/FrameSynth.h"

// The figures of one frame of the model and modulation at snrDb with the impairments, from
// a synthesiser seeded with `seed`.
inline FrameFigures MeasureSynth(int model, int modulation, double snrDb, const Impairments& m,
                                 unsigned seed) {
  unsigned char frame[2050];
  FrameSynth(seed).Make(model, modulation, snrDb, frame, m);
  std::vector<double> iv(1024), qv(1024);
  for (int k = 0; k < 1024; ++k) {
    iv[k] = frame[2 * k];
    qv[k] = frame[2 * k + 1];
  }
  return AnalyseFrame(model * 256 + modulation, iv.data(), qv.data(), 1024);
}
