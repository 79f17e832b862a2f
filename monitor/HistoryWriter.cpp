#include "monitor/HistoryWriter.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>

#include "monitor/TimeText.h"

namespace monitor {

namespace {

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS frames("
    "modem TEXT NOT NULL, time_ms INTEGER NOT NULL, frame INTEGER, model TEXT, "
    "modulation TEXT, evm_db REAL, mer_db REAL, interval_ms INTEGER);"
    "CREATE INDEX IF NOT EXISTS frames_modem_time ON frames(modem, time_ms);";

constexpr std::int64_t kRetainEveryMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 86400 * 1000;

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// Binds a double, or NULL for a figure that is absent.
void BindFigure(sqlite3_stmt* statement, int column, const double* value) {
  if (value == nullptr || std::isnan(*value)) {
    sqlite3_bind_null(statement, column);
  } else {
    sqlite3_bind_double(statement, column, *value);
  }
}

}  // namespace

std::unique_ptr<HistoryWriter> HistoryWriter::Open(const std::string& path, HistoryOptions options,
                                                   std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return nullptr;
  }
  // A reader holding the database a moment (a report) makes the writer wait, not fail.
  sqlite3_busy_timeout(db, 5000);
  // WAL: readers and the writer do not block each other, and a commit is one append. NORMAL
  // synchronisation keeps every commit across a crash of the process (only a power cut
  // could take the last ones back), at a fraction of the cost of FULL.
  std::string why;
  if (!Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &why) ||
      !Exec(db, kSchema, &why)) {
    *error = path + ": " + why;
    sqlite3_close(db);
    return nullptr;
  }
  if (!options.wallClockMs) options.wallClockMs = WallClockMs;
  std::unique_ptr<HistoryWriter> writer(new HistoryWriter(db, std::move(options)));
  writer->Retain();
  if (!writer->lastError.empty()) {
    *error = path + ": " + writer->lastError;
    return nullptr;
  }
  writer->thread = std::thread([w = writer.get()] { w->Run(); });
  return writer;
}

HistoryWriter::HistoryWriter(sqlite3* db, HistoryOptions options)
    : db(db), options(std::move(options)) {}

HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
  sqlite3_close(db);
}

bool HistoryWriter::Add(const FrameRecord& record, int intervalMs) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (queue.size() >= options.queueLimit) {
      ++dropped;
      return false;
    }
    queue.push_back({record, intervalMs});
    ++queued;
  }
  wake.notify_one();
  return true;
}

bool HistoryWriter::Flush(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock);
  const std::uint64_t target = queued;
  wake.notify_one();
  return done.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    return settled >= target;
  }) && lastError.empty();
}

std::uint64_t HistoryWriter::Committed() const {
  std::lock_guard<std::mutex> hold(lock);
  return committed;
}

std::uint64_t HistoryWriter::Dropped() const {
  std::lock_guard<std::mutex> hold(lock);
  return dropped;
}

std::string HistoryWriter::LastError() const {
  std::lock_guard<std::mutex> hold(lock);
  return lastError;
}

void HistoryWriter::OnCommit(std::function<void(std::uint64_t)> callback) {
  std::lock_guard<std::mutex> hold(lock);
  onCommit = std::move(callback);
}

void HistoryWriter::Run() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    wake.wait(hold, [&] { return stopping || !queue.empty(); });
    if (queue.empty() && stopping) return;
    // Lets a batch gather, unless it is full already or the writer is closing.
    wake.wait_for(hold, std::chrono::milliseconds(options.batchDelayMs),
                  [&] { return stopping || queue.size() >= options.batchLimit; });
    std::deque<Row> rows;
    while (!queue.empty() && rows.size() < options.batchLimit) {
      rows.push_back(std::move(queue.front()));
      queue.pop_front();
    }
    hold.unlock();
    const bool ok = Commit(rows);
    if (options.wallClockMs() >= nextRetainMs) Retain();
    hold.lock();
    // A batch that could not be written is settled as dropped, so that Flush still ends.
    settled += rows.size();
    (ok ? committed : dropped) += rows.size();
    if (onCommit && ok) onCommit(committed);
    done.notify_all();
  }
}

bool HistoryWriter::Commit(std::deque<Row>& rows) {
  std::string why;
  sqlite3_stmt* insert = nullptr;
  if (!Exec(db, "BEGIN IMMEDIATE", &why)) {
    std::lock_guard<std::mutex> hold(lock);
    lastError = why;
    return false;
  }
  bool ok = sqlite3_prepare_v2(db,
                               "INSERT INTO frames(modem, time_ms, frame, model, modulation, "
                               "evm_db, mer_db, interval_ms) VALUES(?,?,?,?,?,?,?,?)",
                               -1, &insert, nullptr) == SQLITE_OK;
  for (const Row& row : rows) {
    if (!ok) break;
    const FrameRecord& r = row.record;
    const double* mer = nullptr;
    for (const auto& [name, value] : r.figures) {
      if (name == "mer_db") mer = &value;
    }
    sqlite3_bind_text(insert, 1, r.modem.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, r.timeMs);
    sqlite3_bind_int64(insert, 3, r.frame);
    sqlite3_bind_text(insert, 4, r.model.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, r.modulation.c_str(), -1, SQLITE_TRANSIENT);
    BindFigure(insert, 6, &r.evmDb);
    BindFigure(insert, 7, mer);
    sqlite3_bind_int(insert, 8, row.intervalMs);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  if (!ok) why = sqlite3_errmsg(db);
  sqlite3_finalize(insert);
  if (!Exec(db, ok ? "COMMIT" : "ROLLBACK", &why)) ok = false;
  if (!ok) {
    std::lock_guard<std::mutex> hold(lock);
    lastError = why;
  }
  return ok;
}

// Deletes the frames older than the retention, at open and then once an hour.
void HistoryWriter::Retain() {
  const std::int64_t now = options.wallClockMs();
  nextRetainMs = now + kRetainEveryMs;
  if (options.retainDays <= 0) return;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "DELETE FROM frames WHERE time_ms < ?", -1, &statement, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_int64(statement, 1, now - options.retainDays * kDayMs);
    if (sqlite3_step(statement) != SQLITE_DONE) {
      std::lock_guard<std::mutex> hold(lock);
      lastError = sqlite3_errmsg(db);
    }
  }
  sqlite3_finalize(statement);
}

}
