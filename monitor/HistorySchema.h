#pragma once
// The tables of the history database, and how a database is brought to them at open.
//
//   frames(modem, time_ms, frame, model, modulation, evm_db, mer_db, interval_ms)
//       every frame as it came, indexed by (modem, time_ms): kept --retain-raw days
//   failures(modem, time_ms, reason)
//       every failed connect or fetch, by its reason label, indexed the same way
//   minutes(modem, minute_ms, frames, measured, first_offset_ms, last_offset_ms,
//           covered_ms, interval_ms, evm_min_db, evm_max_db, evm_mean_db,
//           mer_min_db, mer_max_db, mer_mean_db)   PRIMARY KEY(modem, minute_ms)
//       a modem's minute once its frames are rolled up: how many frames, how many of them
//       measured (with a constellation; the figures are theirs), the first and last of
//       those as milliseconds after minute_ms, the time between consecutive ones (gaps of
//       more than three polling intervals left out), the polling interval, and the lowest,
//       highest and power mean of their EVM and MER in dB
//   minute_failures(modem, minute_ms, reason, count)   PRIMARY KEY(modem, minute_ms, reason)
//       the failures of a minute once rolled up
//
// A database made before the minutes came holds the table frames alone (schema 0, its
// PRAGMA user_version); it is brought to schema 1 in place by adding the other tables, and
// its frames stay as they are until the roll-up reaches them. A new database gives its free
// pages back (PRAGMA auto_vacuum=INCREMENTAL, set before its first table); one made without
// it keeps its free pages for its own later rows (the file does not grow past its largest
// size, and does not shrink), until it is switched once by hand, with the monitor stopped:
//   sqlite3 FILE 'PRAGMA auto_vacuum=INCREMENTAL; VACUUM;'
// (VACUUM rewrites the file whole: it needs as much free disk again, and takes a while on a
// large history).
#include <string>

struct sqlite3;

namespace monitor {

inline constexpr int kHistorySchemaVersion = 1;

// Makes the tables of a new database (fresh: nothing in the file yet) or adds those an older
// one lacks. *incrementalVacuum tells whether the database gives its free pages back. False
// with *error when it cannot be done, or when a newer program made the database.
bool PrepareHistorySchema(sqlite3* db, bool fresh, bool* incrementalVacuum, std::string* error);

// True when the database holds the table (a report of an older database reads what it has).
bool HasHistoryTable(sqlite3* db, const char* name);

}
