/*
 * Sorts records by whether their EVM is a real measurement, and by a limit.
 */
#include "monitor/FrameRecord.h"

namespace monitor {

bool HasConstellation(const FrameRecord& record) {
  return record.modulation != "NONE" && record.evmDb != -1.0;
}

bool BelowLimit(const FrameRecord& record, double limitDb) {
  return HasConstellation(record) && record.evmDb < limitDb;
}

}
