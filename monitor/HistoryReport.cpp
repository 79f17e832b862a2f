#include "monitor/HistoryReport.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "monitor/LineFormat.h"
#include "monitor/TimeText.h"
#include "tools/ToolCli.h"

namespace monitor {

const char kReportHeader[] =
    "modem\tframes\tfirst\tlast\tbest_db\tworst_db\tmean_db\tminutes_below";

namespace {

// The frames of the history in modem and time order, handed to `each` modem by modem.
template <typename Each>
bool ReadFrames(sqlite3* db, const ReportOptions& o, Each each, std::string* error) {
  std::string sql = "SELECT modem, time_ms, evm_db, interval_ms, modulation FROM frames WHERE 1";
  if (o.haveSince) sql += " AND time_ms >= ?1";
  if (!o.modem.empty()) sql += " AND modem = ?2";
  sql += " ORDER BY modem, time_ms";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  if (o.haveSince) sqlite3_bind_int64(statement, 1, o.sinceMs);
  if (!o.modem.empty()) sqlite3_bind_text(statement, 2, o.modem.c_str(), -1, SQLITE_TRANSIENT);
  std::string modem;
  std::vector<ReportFrame> frames;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const std::string current = name ? name : "";
    if (current != modem && !modem.empty()) {
      each(modem, frames);
      frames.clear();
    }
    modem = current;
    const auto* modulation = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
    const bool evmKnown = sqlite3_column_type(statement, 2) != SQLITE_NULL;
    const double evm = sqlite3_column_double(statement, 2);
    const bool constellation =
        evmKnown && evm != -1.0 && modulation != nullptr && std::string(modulation) != "NONE";
    frames.push_back(
        {sqlite3_column_int64(statement, 1), evm, sqlite3_column_int(statement, 3), constellation});
  }
  if (!modem.empty()) each(modem, frames);
  if (step != SQLITE_DONE) *error = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  return step == SQLITE_DONE;
}

std::string Minutes(double minutes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", minutes);
  return text;
}

}  // namespace

ReportRow SummariseFrames(const std::string& modem, const std::vector<ReportFrame>& frames,
                          const ReportOptions& options) {
  ReportRow row;
  row.modem = modem;
  double power = 0.0;
  const ReportFrame* previous = nullptr;
  double belowMs = 0.0;
  for (const ReportFrame& f : frames) {
    if (!f.constellation) continue;
    if (row.frames == 0) {
      row.firstMs = f.timeMs;
      row.bestDb = row.worstDb = f.evmDb;
    }
    ++row.frames;
    row.lastMs = f.timeMs;
    row.bestDb = std::max(row.bestDb, f.evmDb);
    row.worstDb = std::min(row.worstDb, f.evmDb);
    power += std::pow(10.0, -f.evmDb / 10.0);  // 0 for ideal points (+inf dB)
    if (options.haveLimit && previous != nullptr && previous->evmDb < options.limitDb &&
        f.evmDb < options.limitDb) {
      const std::int64_t gap = f.timeMs - previous->timeMs;
      if (gap <= 3LL * f.intervalMs) belowMs += static_cast<double>(gap);
    }
    previous = &f;
  }
  if (row.frames > 0) {
    const double mean = power / static_cast<double>(row.frames);
    row.meanDb = mean > 0 ? -10.0 * std::log10(mean) : std::numeric_limits<double>::infinity();
  }
  row.minutesBelow = belowMs / 60000.0;
  return row;
}

std::string ReportLine(const ReportRow& row, const ReportOptions& options) {
  std::string line = row.modem + "\t" + std::to_string(row.frames) + "\t";
  if (row.frames == 0) return line + "-\t-\t-\t-\t-\t-";
  line += FormatUtcMs(row.firstMs) + "\t" + FormatUtcMs(row.lastMs) + "\t" +
          cli::Fixed4(row.bestDb) + "\t" + cli::Fixed4(row.worstDb) + "\t" +
          cli::Fixed4(row.meanDb) + "\t";
  return line + (options.haveLimit ? Minutes(row.minutesBelow) : "-");
}

bool WriteReport(const ReportOptions& options, std::string* out, std::string* error) {
  sqlite3* db = nullptr;
  // Read-only, and never created: a report of a file that is not there is an error.
  if (sqlite3_open_v2(options.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = options.path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 5000);
  std::string text = std::string(kReportHeader) + "\n";
  std::string why;
  const bool ok = ReadFrames(
      db, options,
      [&](const std::string& modem, const std::vector<ReportFrame>& frames) {
        text += ReportLine(SummariseFrames(modem, frames, options), options) + "\n";
      },
      &why);
  sqlite3_close(db);
  if (!ok) {
    *error = options.path + ": " + why;
    return false;
  }
  *out = std::move(text);
  return true;
}

}
