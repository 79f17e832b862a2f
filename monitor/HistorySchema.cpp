#include "monitor/HistorySchema.h"

#include <sqlite3.h>

namespace monitor {

namespace {

constexpr char kTables[] =
    "CREATE TABLE IF NOT EXISTS frames("
    "modem TEXT NOT NULL, time_ms INTEGER NOT NULL, frame INTEGER, model TEXT, "
    "modulation TEXT, evm_db REAL, mer_db REAL, interval_ms INTEGER);"
    "CREATE INDEX IF NOT EXISTS frames_modem_time ON frames(modem, time_ms);"
    "CREATE TABLE IF NOT EXISTS failures("
    "modem TEXT NOT NULL, time_ms INTEGER NOT NULL, reason TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS failures_modem_time ON failures(modem, time_ms);"
    "CREATE TABLE IF NOT EXISTS minutes("
    "modem TEXT NOT NULL, minute_ms INTEGER NOT NULL, frames INTEGER NOT NULL, "
    "measured INTEGER NOT NULL, first_offset_ms INTEGER, last_offset_ms INTEGER, "
    "covered_ms INTEGER, interval_ms INTEGER, evm_min_db REAL, evm_max_db REAL, "
    "evm_mean_db REAL, mer_min_db REAL, mer_max_db REAL, mer_mean_db REAL, "
    "PRIMARY KEY(modem, minute_ms)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS minute_failures("
    "modem TEXT NOT NULL, minute_ms INTEGER NOT NULL, reason TEXT NOT NULL, "
    "count INTEGER NOT NULL, PRIMARY KEY(modem, minute_ms, reason)) WITHOUT ROWID;";

bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// The first column of the first row of a query that reads a number; -1 when it fails.
long long Number(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

}  // namespace

bool PrepareHistorySchema(sqlite3* db, bool fresh, bool* incrementalVacuum, std::string* error) {
  // Before anything is written: once the file has its header, a switch takes a VACUUM.
  if (fresh && !Exec(db, "PRAGMA auto_vacuum=INCREMENTAL", error)) return false;
  // WAL: readers and the writer do not block each other, and a commit is one append. NORMAL
  // synchronisation keeps every commit across a crash of the process (only a power cut
  // could take the last ones back), at a fraction of the cost of FULL.
  if (!Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error)) return false;
  const long long version = Number(db, "PRAGMA user_version");
  if (version > kHistorySchemaVersion) {
    *error = "made by a newer savro-monitor (schema " + std::to_string(version) +
             "; this one knows schema " + std::to_string(kHistorySchemaVersion) + " and before)";
    return false;
  }
  if (version == kHistorySchemaVersion) {
    // Nothing to add (and nothing written, so that a database that only reads opens too).
    if (!Exec(db, kTables, error)) return false;
  } else {
    // One transaction: the tables and the version that says they are there come together.
    const std::string migrate = std::string("BEGIN IMMEDIATE;") + kTables +
                                "PRAGMA user_version=" + std::to_string(kHistorySchemaVersion) +
                                ";COMMIT;";
    if (!Exec(db, migrate, error)) {
      if (sqlite3_get_autocommit(db) == 0)
        (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
  }
  *incrementalVacuum = Number(db, "PRAGMA auto_vacuum") == 2;
  return true;
}

bool HasHistoryTable(sqlite3* db, const char* name) {
  sqlite3_stmt* statement = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1", -1,
                         &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    found = sqlite3_step(statement) == SQLITE_ROW;
  }
  sqlite3_finalize(statement);
  return found;
}

}
