/*
 * Condenses old raw frames and failures into per-minute rows and deletes what is past its
 * retention, one modem and one bounded batch at a time. CutsAt fixes the time bounds,
 * NextHistoryModem walks the modem names, and UpkeepModem first deletes with Retain and then, if
 * budget is left, condenses with RollUp. RollUp reads frames in time order, WriteMinutes groups
 * them, and WriteMinute adds each group to a row that may already exist. Nothing here opens a
 * transaction, so the caller must hold one around UpkeepModem; otherwise a failure midway could
 * leave frames both summed and still stored.
 */
#include "monitor/HistoryMinutes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace monitor {

const char kMinuteColumns[] =
    "minute_ms, frames, measured, first_offset_ms, last_offset_ms, covered_ms, interval_ms, "
    "evm_min_db, evm_max_db, evm_mean_db, mer_min_db, mer_max_db, mer_mean_db";

namespace {

constexpr std::int64_t kDayMs = 86400LL * 1000;

// A prepared statement, finalized when it goes.
class Statement {
 public:
  // When preparing fails, statement stays null, which sqlite3_finalize accepts; callers test Ok()
  // before using it.
  Statement(sqlite3* db, const char* sql) {
    code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return statement; }
  bool Ok() const { return code == SQLITE_OK; }
  int Code() const { return code; }
  // Binds the modem as ?1 and a time as ?2, the two every statement here starts with.
  void Bind(const std::string& modem, std::int64_t timeMs) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, and find and
    // insert are used again for each minute.
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, modem.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, timeMs);
  }
  // Steps a statement that returns no row; SQLITE_OK when it went through.
  int Run() {
    const int step = sqlite3_step(statement);
    return step == SQLITE_DONE ? SQLITE_OK : step;
  }

 private:
  sqlite3_stmt* statement = nullptr;
  int code;
};

// One row of RollUp's SELECT, with NULL figures turned into flags.
struct RawFrame {
  std::int64_t timeMs;
  bool measured;
  double evmDb;
  bool merKnown;
  double merDb;
  int intervalMs;
};

// Reads the raw frames that the statement (bound by the caller) selects.
int ReadRaw(Statement& select, std::vector<RawFrame>* rows) {
  rows->clear();
  sqlite3_stmt* s = select.get();
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(s)) == SQLITE_ROW) {
    // SQLite reads a NULL as 0.0, which would pass for a real EVM, so the column's type is asked
    // as well. The indices follow the column order of kSelect.
    const bool evmKnown = sqlite3_column_type(s, 1) != SQLITE_NULL;
    const double evm = sqlite3_column_double(s, 1);
    const auto* modulation = reinterpret_cast<const char*>(sqlite3_column_text(s, 4));
    rows->push_back({sqlite3_column_int64(s, 0), IsMeasured(evmKnown, evm, modulation), evm,
                     sqlite3_column_type(s, 2) != SQLITE_NULL, sqlite3_column_double(s, 2),
                     sqlite3_column_int(s, 3)});
  }
  return step == SQLITE_DONE ? SQLITE_OK : step;
}

void BindFigures(sqlite3_stmt* s, int first, const DbSummary& figures) {
  // NULL marks figures that do not exist; zeros would read back as measured values.
  if (figures.count == 0) {
    for (int k = 0; k < 3; ++k) sqlite3_bind_null(s, first + k);
    return;
  }
  sqlite3_bind_double(s, first, figures.lowDb);
  sqlite3_bind_double(s, first + 1, figures.highDb);
  sqlite3_bind_double(s, first + 2, figures.MeanDb());
}

// Writes a minute row, adding it to the row of the same minute when there is one already
// (frames that came late, their clock set back).
int WriteMinute(Statement& find, Statement& insert, const std::string& modem, MinuteRow row) {
  find.Bind(modem, row.minuteMs);
  const int found = sqlite3_step(find.get());
  if (found == SQLITE_ROW) {
    // INSERT OR REPLACE below discards the stored row, so its contents must first be added to the
    // new one. With 40 frames stored and 5 late ones, the row written says 45.
    const MinuteRow before = ReadMinute(find.get(), 0);
    row.frames += before.frames;
    // Late frames may lie before or among the stored ones, so the spans are merged rather than
    // appended.
    Merge(&row.span, before.span);
    row.mer.Add(before.mer);
  } else if (found != SQLITE_DONE) {
    return found;
  }
  sqlite3_stmt* s = insert.get();
  insert.Bind(modem, row.minuteMs);
  sqlite3_bind_int64(s, 3, row.frames);
  sqlite3_bind_int64(s, 4, row.span.evm.count);
  if (row.span.evm.count > 0) {
    // Times are stored as offsets from the minute's start: a first frame at 61500 in minute 60000
    // is stored as 1500. ReadMinute adds the start back.
    sqlite3_bind_int64(s, 5, row.span.firstMs - row.minuteMs);
    sqlite3_bind_int64(s, 6, row.span.lastMs - row.minuteMs);
    sqlite3_bind_int64(s, 7, row.span.coveredMs);
    sqlite3_bind_int(s, 8, row.span.intervalMs);
  } else {
    for (int k = 5; k <= 8; ++k) sqlite3_bind_null(s, k);
  }
  BindFigures(s, 9, row.span.evm);
  BindFigures(s, 12, row.mer);
  return insert.Run();
}

// Sums the raw frames up by minute and writes the minutes.
int WriteMinutes(sqlite3* db, const std::string& modem, const std::vector<RawFrame>& rows) {
  Statement find(db, (std::string("SELECT ") + kMinuteColumns +
                      " FROM minutes WHERE modem = ?1 AND minute_ms = ?2")
                         .c_str());
  Statement insert(db,
                   "INSERT OR REPLACE INTO minutes(modem, minute_ms, frames, measured, "
                   "first_offset_ms, last_offset_ms, covered_ms, interval_ms, evm_min_db, "
                   "evm_max_db, evm_mean_db, mer_min_db, mer_max_db, mer_mean_db) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  if (!find.Ok()) return find.Code();
  if (!insert.Ok()) return insert.Code();
  MinuteRow minute;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const RawFrame& f = rows[k];
    // A change of minute closes the group, so the rows must come sorted by time. Each group is
    // written when the next one begins, and the last one after the loop.
    if (k == 0 || MinuteOf(f.timeMs) != minute.minuteMs) {
      if (k > 0) {
        const int code = WriteMinute(find, insert, modem, minute);
        if (code != SQLITE_OK) return code;
      }
      minute = MinuteRow();
      minute.minuteMs = MinuteOf(f.timeMs);
    }
    ++minute.frames;
    // A frame without a measurement still counts in frames, but adds nothing to the span or the
    // MER.
    if (!f.measured) continue;
    Append(&minute.span, FrameSpan::OneFrame(f.timeMs, f.evmDb, f.intervalMs));
    if (f.merKnown) minute.mer.Add(f.merDb);
  }
  return rows.empty() ? SQLITE_OK : WriteMinute(find, insert, modem, minute);
}

// Deletes, with its bounds bound as ?1 and ?2, at most `limit` rows (?3); how many in *done.
int DeleteSome(sqlite3* db, const char* sql, const std::string& modem, std::int64_t beforeMs,
               long limit, long* done) {
  Statement del(db, sql);
  if (!del.Ok()) return del.Code();
  del.Bind(modem, beforeMs);
  sqlite3_bind_int64(del.get(), 3, limit);
  const int code = del.Run();
  *done = code == SQLITE_OK ? sqlite3_changes(db) : 0;
  return code;
}

// Deletes the modem's rows before the retention's cut, at most `budget` of them.
int Retain(sqlite3* db, const std::string& modem, std::int64_t fromMs, long budget, long* touched,
           bool* finished) {
  // A minute row goes once all of its minute is before the cut.
  const struct {
    const char* sql;
    // The minute tables use the cut less 59999 ms. With a cut at 120000 the test is minute_ms <
    // 60001, so minute 60000 goes, its last millisecond being 119999; with a cut at 119999 the
    // test is < 60000 and it stays.
    std::int64_t beforeMs;
  } deletes[] = {
      {"DELETE FROM frames WHERE rowid IN (SELECT rowid FROM frames WHERE modem = ?1 AND "
       "time_ms < ?2 LIMIT ?3)",
       fromMs},
      {"DELETE FROM failures WHERE rowid IN (SELECT rowid FROM failures WHERE modem = ?1 AND "
       "time_ms < ?2 LIMIT ?3)",
       fromMs},
      {"DELETE FROM minutes WHERE modem = ?1 AND minute_ms IN (SELECT minute_ms FROM minutes "
       "WHERE modem = ?1 AND minute_ms < ?2 LIMIT ?3)",
       fromMs - kMinuteMs + 1},
      {"DELETE FROM minute_failures WHERE (modem, minute_ms, reason) IN (SELECT modem, "
       "minute_ms, reason FROM minute_failures WHERE modem = ?1 AND minute_ms < ?2 LIMIT ?3)",
       fromMs - kMinuteMs + 1},
  };
  for (const auto& d : deletes) {
    // The four deletes share one budget: with 500 allowed and 300 already touched, this one may
    // take 200.
    const long limit = budget - *touched;
    if (limit <= 0) {
      *finished = false;
      return SQLITE_OK;
    }
    long done = 0;
    const int code = DeleteSome(db, d.sql, modem, d.beforeMs, limit, &done);
    if (code != SQLITE_OK) return code;
    *touched += done;
    // Reaching the limit exactly may mean that more rows remain, so the modem is reported as
    // unfinished and a further call finds out.
    if (done >= limit) *finished = false;
  }
  return SQLITE_OK;
}

// Rolls the modem's raw rows before the cut up into minute rows, whole minutes of at most
// about `limit` frames (a single minute whole however many it holds).
int RollUp(sqlite3* db, const std::string& modem, std::int64_t rawFromMs, long limit, long* touched,
           bool* finished) {
  static const char kSelect[] =
      "SELECT time_ms, evm_db, mer_db, interval_ms, modulation FROM frames "
      "WHERE modem = ?1 AND time_ms < ?2 ORDER BY time_ms";
  Statement some(db, (std::string(kSelect) + " LIMIT ?3").c_str());
  if (!some.Ok()) return some.Code();
  some.Bind(modem, rawFromMs);
  sqlite3_bind_int64(some.get(), 3, limit);
  std::vector<RawFrame> rows;
  int code = ReadRaw(some, &rows);
  if (code != SQLITE_OK) return code;
  // Stays at the cut when fewer than limit rows came back, since then all the frames before it
  // have been read.
  std::int64_t endMs = rawFromMs;  // what is rolled up: the modem's raw rows before it
  if (static_cast<long>(rows.size()) >= limit) {
    *finished = false;
    // The limit may have split the last minute, so that minute is left for the next call. With
    // rows from 60000 to 190000, endMs becomes 180000 and the rows from there on are dropped from
    // this batch.
    endMs = MinuteOf(rows.back().timeMs);
    // The whole batch lies in one minute, so leaving out the last minute would leave nothing and
    // the upkeep would never advance. That minute is read again without a limit: a first row at
    // 60500 gives an end of 120000.
    if (endMs <= MinuteOf(rows.front().timeMs)) {
      endMs = std::min(rawFromMs, MinuteOf(rows.front().timeMs) + kMinuteMs);
      Statement whole(db, kSelect);
      if (!whole.Ok()) return whole.Code();
      whole.Bind(modem, endMs);
      if ((code = ReadRaw(whole, &rows)) != SQLITE_OK) return code;
    } else {
      rows.erase(std::find_if(rows.begin(), rows.end(),
                              [&](const RawFrame& f) { return f.timeMs >= endMs; }),
                 rows.end());
    }
  }
  // The minutes must be written before the statements below delete the frames they were summed
  // from.
  if ((code = WriteMinutes(db, modem, rows)) != SQLITE_OK) return code;
  // Order matters: failures are counted into minute_failures before they are deleted. All three
  // statements stop at endMs, the same bound as the frames just summed, and they run even when no
  // frames were found, so that failures alone are condensed too.
  const char* const kThen[] = {
      "DELETE FROM frames WHERE modem = ?1 AND time_ms < ?2",
      "INSERT INTO minute_failures(modem, minute_ms, reason, count) "
      "SELECT modem, time_ms - time_ms % 60000, reason, count(*) FROM failures "
      "WHERE modem = ?1 AND time_ms < ?2 GROUP BY 2, 3 "
      "ON CONFLICT(modem, minute_ms, reason) DO UPDATE SET count = count + excluded.count",
      "DELETE FROM failures WHERE modem = ?1 AND time_ms < ?2",
  };
  for (const char* sql : kThen) {
    Statement then(db, sql);
    if (!then.Ok()) return then.Code();
    then.Bind(modem, endMs);
    if ((code = then.Run()) != SQLITE_OK) return code;
    *touched += sqlite3_changes(db);
  }
  return SQLITE_OK;
}

}  // namespace

std::int64_t MinuteOf(std::int64_t timeMs) {
  // The remainder of a negative number is negative in C++, so it is shifted into 0 to 59999 first.
  // 61500 gives 60000, and -1 gives -60000 rather than 0.
  return timeMs - ((timeMs % kMinuteMs) + kMinuteMs) % kMinuteMs;
}

bool IsMeasured(bool evmKnown, double evmDb, const char* modulation) {
  return evmKnown && evmDb != -1.0 && modulation != nullptr && std::strcmp(modulation, "NONE") != 0;
}

MinuteRow ReadMinute(sqlite3_stmt* s, int c) {
  MinuteRow row;
  row.minuteMs = sqlite3_column_int64(s, c);
  row.frames = static_cast<long>(sqlite3_column_int64(s, c + 1));
  const long measured = static_cast<long>(sqlite3_column_int64(s, c + 2));
  // Without measured frames the offsets and figures are NULL; the span and the MER keep their
  // empty defaults.
  if (measured <= 0) return row;
  row.span.firstMs = row.minuteMs + sqlite3_column_int64(s, c + 3);
  row.span.lastMs = row.minuteMs + sqlite3_column_int64(s, c + 4);
  row.span.coveredMs = sqlite3_column_int64(s, c + 5);
  row.span.intervalMs = sqlite3_column_int(s, c + 6);
  row.span.evm =
      DbSummary::FromMean(measured, sqlite3_column_double(s, c + 7),
                          sqlite3_column_double(s, c + 8), sqlite3_column_double(s, c + 9));
  if (sqlite3_column_type(s, c + 10) != SQLITE_NULL) {
    row.mer =
        DbSummary::FromMean(measured, sqlite3_column_double(s, c + 10),
                            sqlite3_column_double(s, c + 11), sqlite3_column_double(s, c + 12));
  }
  return row;
}

// With 30 days for the history and 7 for raw rows both cuts apply. With 30 and 30 there is no
// roll-up, since raw rows of that age are deleted anyway.
UpkeepCuts CutsAt(std::int64_t nowMs, int retainDays, int retainRawDays) {
  UpkeepCuts cuts;
  if (retainDays > 0) {
    cuts.retain = true;
    cuts.retainFromMs = nowMs - retainDays * kDayMs;
  }
  if (retainRawDays > 0 && (retainDays <= 0 || retainRawDays < retainDays)) {
    cuts.rollUp = true;
    // Rounded down to a minute's start, so that the cut never divides a minute between raw rows
    // and a minute row.
    cuts.rawFromMs = MinuteOf(nowMs - retainRawDays * kDayMs);
  }
  return cuts;
}

// The comparison is strict, so passing the last name found as `after` walks the modems in order
// without repeating one.
int NextHistoryModem(sqlite3* db, const std::string& after, std::string* modem, bool* found) {
  // Each part is one step down an index.
  Statement next(db,
                 "SELECT min(m) FROM (SELECT min(modem) AS m FROM frames WHERE modem > ?1 "
                 "UNION ALL SELECT min(modem) FROM failures WHERE modem > ?1 "
                 "UNION ALL SELECT min(modem) FROM minutes WHERE modem > ?1 "
                 "UNION ALL SELECT min(modem) FROM minute_failures WHERE modem > ?1)");
  if (!next.Ok()) return next.Code();
  sqlite3_bind_text(next.get(), 1, after.c_str(), -1, SQLITE_TRANSIENT);
  const int step = sqlite3_step(next.get());
  if (step != SQLITE_ROW) return step;
  // min() over no rows still returns one row, holding NULL; that is how the end of the walk shows.
  const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(next.get(), 0));
  *found = name != nullptr;
  if (name != nullptr) *modem = name;
  return SQLITE_OK;
}

int UpkeepModem(sqlite3* db, const std::string& modem, const UpkeepCuts& cuts, long budget,
                long* touched, bool* finished) {
  *touched = 0;
  *finished = true;
  // Deleting comes first so that no work goes into condensing rows already past the retention.
  // While deletions remain, the roll-up waits for a later call.
  if (cuts.retain) {
    const int code = Retain(db, modem, cuts.retainFromMs, budget, touched, finished);
    if (code != SQLITE_OK || !*finished) return code;
  }
  if (!cuts.rollUp) return SQLITE_OK;
  if (*touched >= budget) {
    *finished = false;
    return SQLITE_OK;
  }
  return RollUp(db, modem, cuts.rawFromMs, budget - *touched, touched, finished);
}

}
