/*
 * Sums the history up into one line per modem, from condensed minutes and raw frames together.
 * ReadHistory keeps two Source cursors, each a row ahead, and merges them by modem and time; the
 * spans go into a ReportSum, whose Row gives the finished figures. ReadReport wraps this in a
 * read-only connection, and WriteReport turns the rows into tab-separated text. The merge rests on
 * both queries sorting by modem and then time, and ReportSum on receiving its spans in that order.
 */
#include "monitor/HistoryReport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "monitor/HistoryMinutes.h"
#include "monitor/HistorySchema.h"
#include "monitor/LineFormat.h"
#include "monitor/TimeText.h"
#include "tools/ToolCli.h"

namespace monitor {

const char kReportHeader[] =
    "modem\tframes\tfirst\tlast\tbest_db\tworst_db\tmean_db\tminutes_below";

namespace {

// One table of the history read in modem and time order, a row ahead: the raw frames, or
// the minute rows.
class Source {
 public:
  // A table that is not there (the minutes of an older database) has no rows.
  Source(sqlite3* db, const ReportOptions& o, bool minutes, bool present) : minutes(minutes) {
    // code is still SQLITE_DONE and has is false, so a missing table looks like one read to its
    // end, not like a failure.
    if (!present) return;
    std::string sql =
        minutes ? std::string("SELECT modem, ") + kMinuteColumns + " FROM minutes WHERE 1"
                : std::string(
                      "SELECT modem, time_ms, evm_db, interval_ms, modulation FROM frames "
                      "WHERE 1");
    if (o.haveSince) {
      // A minute row cannot be split, so its first measured frame decides. With a bound of 90000,
      // minute 60000 is in when that frame's offset is 30000 and out when it is 10000. Without
      // measured frames the offset counts as 0.
      sql += minutes ? " AND minute_ms + coalesce(first_offset_ms, 0) >= ?1" : " AND time_ms >= ?1";
    }
    if (!o.modem.empty()) sql += " AND modem = ?2";
    sql += minutes ? " ORDER BY modem, minute_ms" : " ORDER BY modem, time_ms";
    code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (code != SQLITE_OK) return;
    // The parameters are numbered in the SQL, so the modem is bound as 2 even when no ?1 occurs.
    if (o.haveSince) sqlite3_bind_int64(statement, 1, o.sinceMs);
    if (!o.modem.empty()) sqlite3_bind_text(statement, 2, o.modem.c_str(), -1, SQLITE_TRANSIENT);
    Next();
  }
  ~Source() { sqlite3_finalize(statement); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Steps to the next row; false when there is none, or at a failure (Failed()).
  bool Next() {
    has = false;
    code = sqlite3_step(statement);
    if (code != SQLITE_ROW) return false;
    has = true;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    modem = name ? name : "";
    if (minutes) {
      const MinuteRow row = ReadMinute(statement, 1);
      measured = row.span.evm.count > 0;
      span = row.span;
      // The first measured frame's time, not the minute's start, is what the merge compares with
      // the raw frames.
      timeMs = measured ? row.span.firstMs : row.minuteMs;
      return true;
    }
    timeMs = sqlite3_column_int64(statement, 1);
    const auto* modulation = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
    const bool evmKnown = sqlite3_column_type(statement, 2) != SQLITE_NULL;
    const double evm = sqlite3_column_double(statement, 2);
    measured = IsMeasured(evmKnown, evm, modulation);
    span = FrameSpan::OneFrame(timeMs, evm, sqlite3_column_int(statement, 3));
    return true;
  }
  bool Failed() const { return code != SQLITE_ROW && code != SQLITE_DONE; }

  bool has = false;
  std::string modem;
  std::int64_t timeMs = 0;
  bool measured = false;
  FrameSpan span;

 private:
  const bool minutes;
  sqlite3_stmt* statement = nullptr;
  int code = SQLITE_DONE;
};

// The rows of the report, modem by modem, from the minute rows (where the database has them)
// and the raw frames merged in time order, handed to `each`.
template <typename Each>
bool ReadHistory(sqlite3* db, const ReportOptions& o, Each each, std::string* error) {
  Source early(db, o, true, HasHistoryTable(db, "minutes"));
  Source frames(db, o, false, true);
  const auto failed = [&] { return frames.Failed() || early.Failed(); };
  while (!failed() && (early.has || frames.has)) {
    // The lesser of the two names comes next. The queries must sort names as std::string compares
    // them, or a modem's rows would be spread over several sums.
    const std::string modem = !early.has    ? frames.modem
                              : !frames.has ? early.modem
                                            : std::min(early.modem, frames.modem);
    ReportSum sum(modem, o);
    for (;;) {
      const bool fromEarly = early.has && early.modem == modem;
      const bool fromFrames = frames.has && frames.modem == modem;
      if (!fromEarly && !fromFrames) break;
      // Takes the earlier of the two rows, and the minute row on a tie. Only the source used is
      // stepped; the other keeps its row for the next round.
      Source& s = fromEarly && (!fromFrames || early.timeMs <= frames.timeMs) ? early : frames;
      if (s.measured) sum.Add(s.span);
      s.Next();
    }
    // A failure ends the inner loop just as the end of the rows does, so this check keeps a
    // half-summed modem from being handed on.
    if (failed()) break;
    each(sum.Row());
  }
  if (failed()) *error = sqlite3_errmsg(db);
  return !failed();
}

std::string Minutes(double minutes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", minutes);
  return text;
}

}  // namespace

ReportSum::ReportSum(const std::string& modem, const ReportOptions& options) : options(options) {
  row.modem = modem;
}

void ReportSum::Add(const FrameSpan& span) {
  if (options.haveLimit) {
    // The time below the limit has two parts: the gap since the previous span, weighted by both
    // spans' shares, and the time the span itself covers, weighted by its own. With shares 0.5 and
    // 1, a counted gap of 10000 ms adds 5000 and 40000 ms covered adds 40000: 45000 ms, or 0.75
    // minutes.
    const double share = ShareBelow(span.evm, options.limitDb);
    if (all.evm.count > 0) {
      belowMs += static_cast<double>(CountedGapMs(previous, span)) *
                 ShareBelow(previous.evm, options.limitDb) * share;
    }
    belowMs += static_cast<double>(span.coveredMs) * share;
  }
  Append(&all, span);
  previous = span;
}

ReportRow ReportSum::Row() const {
  ReportRow out = row;
  // Only measured frames are counted, and with none the times and figures keep their defaults.
  out.frames = all.evm.count;
  if (out.frames > 0) {
    out.firstMs = all.firstMs;
    out.lastMs = all.lastMs;
    // A higher value in dB is the better one here, so the best is the maximum and the worst the
    // minimum.
    out.bestDb = all.evm.highDb;
    out.worstDb = all.evm.lowDb;
    out.meanDb = all.evm.MeanDb();
  }
  out.minutesBelow = belowMs / 60000.0;
  return out;
}

ReportRow SummariseFrames(const std::string& modem, const std::vector<ReportFrame>& frames,
                          const ReportOptions& options) {
  ReportSum sum(modem, options);
  for (const ReportFrame& f : frames) {
    if (f.constellation) sum.Add(FrameSpan::OneFrame(f.timeMs, f.evmDb, f.intervalMs));
  }
  return sum.Row();
}

std::string ReportLine(const ReportRow& row, const ReportOptions& options) {
  std::string line = row.modem + "\t" + std::to_string(row.frames) + "\t";
  // A modem without measured frames keeps its line, with 0 and six dashes, so that the columns
  // still match the header's eight.
  if (row.frames == 0) return line + "-\t-\t-\t-\t-\t-";
  line += FormatUtcMs(row.firstMs) + "\t" + FormatUtcMs(row.lastMs) + "\t" +
          cli::Fixed4(row.bestDb) + "\t" + cli::Fixed4(row.worstDb) + "\t" +
          cli::Fixed4(row.meanDb) + "\t";
  return line + (options.haveLimit ? Minutes(row.minutesBelow) : "-");
}

bool ReadReport(const ReportOptions& options, std::vector<ReportRow>* rows, std::string* error) {
  sqlite3* db = nullptr;
  // Read-only, and never created: a report of a file that is not there is an error.
  if (sqlite3_open_v2(options.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = options.path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    // SQLite may hand back a connection even when opening fails, and it must be closed, though
    // only after its message has been copied. Closing null does nothing.
    sqlite3_close(db);
    return false;
  }
  // Waits up to five seconds for a lock held by another connection instead of failing at once.
  sqlite3_busy_timeout(db, 5000);
  rows->clear();
  std::string why;
  const bool ok = ReadHistory(
      db, options, [&](const ReportRow& row) { rows->push_back(row); }, &why);
  sqlite3_close(db);
  // The message was copied into why before the close, since SQLite's own text goes with the
  // connection.
  if (!ok) *error = options.path + ": " + why;
  return ok;
}

bool WriteReport(const ReportOptions& options, std::string* out, std::string* error) {
  std::vector<ReportRow> rows;
  if (!ReadReport(options, &rows, error)) return false;
  std::string text = std::string(kReportHeader) + "\n";
  for (const ReportRow& row : rows) text += ReportLine(row, options) + "\n";
  *out = std::move(text);
  return true;
}

}
