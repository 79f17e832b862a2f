#include "monitor/FrameDecoder.h"

#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "link/FrameDecode.h"

namespace monitor {

void SetFormatNames(int formatCode, FrameRecord* record) {
  // The code's second byte picks the model and its low byte the modulation; the remainder keeps a
  // larger number within each table.
  record->model = ModelNames[(formatCode >> 8) % kModelCount];
  record->modulation = ModulationNames[(formatCode & 0xFF) % kModulationCount];
}

void AddFigures(int formatCode, const double* iValues, const double* qValues, int count,
                FrameRecord* record) {
  if (count <= 0) return;
  const FrameFigures f = AnalyseFrame(formatCode, iValues, qValues, count);
  auto& out = record->figures;
  if (f.hasConstellation) {
    out.emplace_back("evm_pct", f.evmPct);
    out.emplace_back("mer_db", f.merDb);
    out.emplace_back("peak_evm_pct", f.peakEvmPct);
    out.emplace_back("peak_index", f.peakIndex);
    out.emplace_back("i_offset", f.iErrorMean);
    out.emplace_back("q_offset", f.qErrorMean);
    out.emplace_back("i_offset_se", OffsetStandardError(f, f.iErrorSpread));
    out.emplace_back("q_offset_se", OffsetStandardError(f, f.qErrorSpread));
  }
  // Left out when the fit is not valid, so the list varies in length and is to be searched by
  // name.
  if (f.hasConstellation && f.fitValid) {
    out.emplace_back("gain_imbalance_db", f.gainImbalanceDb);
    out.emplace_back("skew_deg", f.skewDeg);
  }
  out.emplace_back("clipped", f.clipped);
  record->diagnosis = DiagnoseFrame(f);
}

bool FrameDecoder::Decode(const unsigned char* bytes, std::size_t length, FrameRecord* record) {
  // A refused length returns before the record or the running statistics are touched.
  if (length < static_cast<std::size_t>(kShortFrameBytes) ||
      length > static_cast<std::size_t>(kLongFrameBytes)) {
    return false;
  }
  double iValues[kFramePairs];
  double qValues[kFramePairs];
  for (int k = 0; k < kFramePairs; ++k) {
    // The bytes alternate: pair 5 is bytes 10 (I) and 11 (Q).
    iValues[k] = bytes[2 * k];
    qValues[k] = bytes[2 * k + 1];
  }
  const int formatCode = FrameFormatCode(bytes, static_cast<int>(length));
  // With a low byte of 0 no EVM is computed, and the previous value stays in evmDb.
  if ((formatCode & 0xFF) != 0) {
    evmDb = FrameEvmDb(formatCode, iValues, qValues);
    if (started) AddToEvmStatistics(evmDb, &minDb, &maxDb, &meanDb);
  }
  // The first frame sets all three directly; only later ones are folded in above, so it is not
  // counted twice.
  if (stats && !started) minDb = maxDb = meanDb = evmDb;
  started = true;
  SetFormatNames(formatCode, record);
  record->evmDb = evmDb;
  record->haveStats = stats;
  record->evmMinDb = minDb;
  record->evmMaxDb = maxDb;
  record->evmMeanDb = meanDb;
  // AddFigures appends, so a reused record would otherwise keep the old figures.
  record->figures.clear();
  AddFigures(formatCode, iValues, qValues, kFramePairs, record);
  return true;
}

}
