#pragma once
// What the collector knows of one fetched frame: when, from which modem, the names the frame
// trailer gives, its EVM, the running statistics when they are kept, any further analysis
// figures (named, in the order they are to be written) and the diagnosis line they give.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace monitor {

struct FrameRecord {
  std::int64_t timeMs = 0;  // wall clock, milliseconds since the epoch
  std::string modem;        // the modem's name
  long frame = 0;           // its frame number, from 1
  std::string model;        // "RDX-7310", ...
  std::string modulation;   // "QPSK", ..., "NONE"
  double evmDb = 0.0;       // +inf on ideal points; -1 when the model has no constellation
  bool haveStats = false;
  double evmMinDb = 0.0, evmMaxDb = 0.0, evmMeanDb = 0.0;
  std::vector<std::pair<std::string, double>> figures;  // e.g. {"mer_db", 27.9}
  std::string diagnosis;  // "noise only", ...: what stands out in the figures; "" without any
};

// True when the frame has a constellation to measure: a modulation other than "NONE" and an
// EVM other than the -1 of a model without a constellation for it.
bool HasConstellation(const FrameRecord& record);
// True when the frame has a constellation and its EVM is below limitDb.
bool BelowLimit(const FrameRecord& record, double limitDb);

}
