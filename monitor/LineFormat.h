#pragma once
// The per-frame output lines of the collector. TSV, fields separated by a tab, in this order:
//   [time] [modem] frame model modulation evm [min max mean]
// (time with timestamps, modem when several modems are watched, the last three with
// statistics; EVM "%.4f", "-" for NONE, "inf" on ideal points). JSON lines, one object a line:
//   {"time":"2026-12-20T22:37:19.123Z","modem":"hub-3","frame":7,"model":"RDX-7310",
//    "modulation":"QPSK","evm_db":29.8731,"mer_db":28.1}
// with the statistics and the analysis figures when present; an infinite value is null.
#include <string>

#include "monitor/FrameRecord.h"

namespace monitor {

struct LineColumns {
  bool time = false;
  bool modem = false;
  bool stats = false;
};

std::string TsvHeader(const LineColumns& columns);
std::string TsvLine(const FrameRecord& record, const LineColumns& columns);
std::string JsonLine(const FrameRecord& record);

// A JSON number (shortest form that reads back the same), null when it is not finite.
std::string JsonNumber(double value);
// A JSON string literal with its quotes; control characters, quote and backslash escaped,
// and bytes that are not UTF-8 written as U+FFFD, so that every line is valid JSON.
std::string JsonString(const std::string& text);

}
