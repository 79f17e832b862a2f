#pragma once
// The history's minute rows and its upkeep: raw frames and failures older than --retain-raw
// rolled up into a row per modem and minute (minutes, minute_failures), and every row older
// than --retain deleted. The upkeep goes modem by modem, a bounded number of rows at a time,
// so that the writer thread can commit the frames that keep coming in between; each step is
// one transaction of the caller's, which either rolls up and deletes a stretch of frames
// together or does neither.
#include <cstdint>
#include <string>

#include "monitor/HistorySpan.h"

struct sqlite3;
struct sqlite3_stmt;

namespace monitor {

inline constexpr std::int64_t kMinuteMs = 60000;

// The start of the minute that holds timeMs.
std::int64_t MinuteOf(std::int64_t timeMs);

// True when a raw frame was measured: it has an EVM, and a constellation (a modulation
// other than NONE, and an EVM other than the -1 of a model without one for it).
bool IsMeasured(bool evmKnown, double evmDb, const char* modulation);

// A minute of one modem, as the table minutes holds it.
struct MinuteRow {
  std::int64_t minuteMs = 0;
  long frames = 0;  // every frame of the minute
  FrameSpan span;   // of its measured frames (span.evm.count of them)
  DbSummary mer;    // the MER of the measured frames
};

// The columns ReadMinute reads, in its order, for a SELECT of the table minutes.
extern const char kMinuteColumns[];
MinuteRow ReadMinute(sqlite3_stmt* statement, int firstColumn);

// Where one pass of the upkeep cuts, worked out at its start.
struct UpkeepCuts {
  bool retain = false;
  std::int64_t retainFromMs = 0;  // rows before it are deleted (a minute row once it ends)
  bool rollUp = false;
  std::int64_t rawFromMs = 0;  // raw rows before it are rolled up (a minute's start)
};
// 0 days: no bound. Raw rows are never kept longer than the history itself.
UpkeepCuts CutsAt(std::int64_t nowMs, int retainDays, int retainRawDays);

// The first modem after `after` ("" for the first of all) that any table holds; *found is
// false when there is none. SQLite's result code.
int NextHistoryModem(sqlite3* db, const std::string& after, std::string* modem, bool* found);

// Does what the cuts ask of one modem, touching at most about `budget` rows: deletes its old
// rows, then rolls up its raw rows before the cut, whole minutes at a time. *touched says how
// many rows it read or deleted, *finished whether the modem is done for this pass. SQLite's
// result code; on failure the caller rolls the transaction back.
int UpkeepModem(sqlite3* db, const std::string& modem, const UpkeepCuts& cuts, long budget,
                long* touched, bool* finished);

}
