#pragma once
// Turns the bytes of one modem's frames into the collector's records: the names of the
// trailer, the EVM by the model's estimator, the running statistics (kept as the scope keeps
// them: from the first frame on, a frame without a modulation leaving them as they are) and
// the analysis figures. One decoder per modem; no scope, no drawing.
#include <cstddef>

#include "monitor/FrameRecord.h"

namespace monitor {

class FrameDecoder {
 public:
  explicit FrameDecoder(bool stats) : stats(stats) {}

  // Fills the frame's fields of *record (model, modulation, EVM, statistics, figures) from
  // its bytes. False, leaving *record alone, when the bytes are not a frame (2048 to 2050).
  bool Decode(const unsigned char* bytes, std::size_t length, FrameRecord* record);

 private:
  bool stats;
  bool started = false;
  double evmDb = 0.0;
  double minDb = 0.0, maxDb = 0.0, meanDb = 0.0;
};

// The analysis figures of a frame's samples, in the order savro-evm --metrics writes them
// (evm_pct, mer_db, peak_evm_pct, peak_index, i_offset, q_offset, i_offset_se, q_offset_se,
// gain_imbalance_db, skew_deg, clipped), each only where it applies, appended to
// record->figures; their diagnosis line into record->diagnosis.
void AddFigures(int formatCode, const double* iValues, const double* qValues, int count,
                FrameRecord* record);

// The trailer's names of a format code into record->model and record->modulation.
void SetFormatNames(int formatCode, FrameRecord* record);

}
