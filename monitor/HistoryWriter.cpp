#include "monitor/HistoryWriter.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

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
constexpr int kOpenBusyTimeoutMs = 5000;

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// SQLite's message for the call on db that gave `code`, with the system's reason where SQLite
// keeps one (an I/O error: a file size limit, a file made immutable).
std::string Message(sqlite3* db, int code) {
  std::string text = sqlite3_errmsg(db);
  const int primary = code & 0xff;
  if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
    const int system = sqlite3_system_errno(db);
    if (system != 0)
      text += " (" + std::error_code(system, std::generic_category()).message() + ")";
  }
  return text;
}

bool IsDamage(int code) {
  return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

bool IsBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

// Binds a double, or NULL for a figure that is absent.
void BindFigure(sqlite3_stmt* statement, int column, bool known, double value) {
  if (!known || std::isnan(value)) {
    sqlite3_bind_null(statement, column);
  } else {
    sqlite3_bind_double(statement, column, value);
  }
}

std::size_t HeapBytes(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 : 0;  // beyond the short-string buffer
}

std::string SizeText(std::size_t bytes) {
  static const struct {
    std::size_t unit;
    const char* name;
  } kUnits[] = {{std::size_t{1} << 30, " GiB"}, {std::size_t{1} << 20, " MiB"}, {1024, " KiB"}};
  for (const auto& u : kUnits) {
    if (bytes >= u.unit && bytes % u.unit == 0) return std::to_string(bytes / u.unit) + u.name;
  }
  return std::to_string(bytes) + " bytes";
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

enum class Soundness { kSound, kDamaged, kUnreadable };

// PRAGMA quick_check when `whole`, else the header and the schema only (reading the schema
// table makes SQLite check the header and parse every statement).
Soundness Check(sqlite3* db, bool whole, std::string* why) {
  sqlite3_stmt* statement = nullptr;
  int code =
      sqlite3_prepare_v2(db, whole ? "PRAGMA quick_check(1)" : "SELECT sql FROM sqlite_schema", -1,
                         &statement, nullptr);
  std::string first;
  bool haveFirst = false;
  if (code == SQLITE_OK) {
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      if (whole && !haveFirst) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        first = text ? text : "";
        haveFirst = true;
      }
    }
  }
  if (code != SQLITE_OK && code != SQLITE_DONE) {
    *why = Message(db, code);
    sqlite3_finalize(statement);
    return IsDamage(code) ? Soundness::kDamaged : Soundness::kUnreadable;
  }
  sqlite3_finalize(statement);
  if (whole && first != "ok") {
    *why = "quick_check: " + OneLine(first);
    return Soundness::kDamaged;
  }
  return Soundness::kSound;
}

}  // namespace

const char* HistoryDropName(HistoryDrop reason) {
  switch (reason) {
    case HistoryDrop::kQueueFull:
      return "queue_full";
    case HistoryDrop::kDamaged:
      return "database_damaged";
    case HistoryDrop::kRunEnded:
      return "run_ended";
  }
  return "";
}

struct HistoryWriter::Outcome {
  int code = SQLITE_OK;
  std::string message;
  bool Ok() const { return code == SQLITE_OK; }
};

std::unique_ptr<HistoryWriter> HistoryWriter::Open(const std::string& path, HistoryOptions options,
                                                   std::string* error) {
  std::error_code noSize;
  const std::uintmax_t size = std::filesystem::file_size(path, noSize);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  // A reader holding the database a moment (a report) makes the opening wait, not fail.
  sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
  std::string why;
  if (!noSize && size > 0) {
    const Soundness sound = Check(db, size <= options.checkLimitBytes, &why);
    if (sound != Soundness::kSound) {
      *error = path + ": " + why;
      if (sound == Soundness::kDamaged) {
        *error = path + ": the database is damaged (" + why +
                 "); move the file aside (sqlite3 FILE .recover may save what it holds) and "
                 "start again";
      }
      sqlite3_close(db);
      return nullptr;
    }
  }
  // WAL: readers and the writer do not block each other, and a commit is one append. NORMAL
  // synchronisation keeps every commit across a crash of the process (only a power cut
  // could take the last ones back), at a fraction of the cost of FULL.
  if (!Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &why) ||
      !Exec(db, kSchema, &why)) {
    *error = path + ": " + why;
    sqlite3_close(db);
    return nullptr;
  }
  if (!options.wallClockMs) options.wallClockMs = WallClockMs;
  std::unique_ptr<HistoryWriter> writer(new HistoryWriter(db, path, std::move(options)));
  Outcome retained;
  if (!writer->Retain(&retained)) {
    *error = path + ": " + retained.message;
    return nullptr;
  }
  // From here a lock of another is waited for a moment only: the writer tries again later.
  sqlite3_busy_timeout(db, writer->options.busyTimeoutMs);
  writer->thread = std::thread([w = writer.get()] { w->Run(); });
  return writer;
}

HistoryWriter::HistoryWriter(sqlite3* db, std::string path, HistoryOptions options)
    : db(db), path(std::move(path)), options(std::move(options)) {}

HistoryWriter::~HistoryWriter() { Close(); }

void HistoryWriter::Close() {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (stopping) return;
    stopping = true;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
  {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
    tellAgain = true;
  }
  done.notify_all();
  Tell();
  sqlite3_close(db);
  db = nullptr;
}

bool HistoryWriter::Add(const FrameRecord& record, int intervalMs) {
  Row row{record.modem,
          record.model,
          record.modulation,
          record.timeMs,
          record.frame,
          record.evmDb,
          0.0,
          false,
          intervalMs,
          0,
          0};
  for (const auto& [name, value] : record.figures) {
    if (name == "mer_db") {
      row.merDb = value;
      row.haveMer = true;
    }
  }
  row.bytes = sizeof(Row) + HeapBytes(row.modem) + HeapBytes(row.model) + HeapBytes(row.modulation);
  bool kept = true;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (damaged || stopping) {
      Drop(damaged ? HistoryDrop::kDamaged : HistoryDrop::kRunEnded, 1);
      kept = false;
    } else {
      row.seq = nextSeq++;
      bytes += row.bytes;
      queue.push_back(std::move(row));
      kept = MakeRoom();
    }
    tellAgain = true;
  }
  wake.notify_one();
  Tell();
  return kept;
}

bool HistoryWriter::Flush(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock);
  const std::uint64_t target = nextSeq;
  const auto lost = [&] {
    std::uint64_t all = 0;
    for (const std::uint64_t n : counts.dropped) all += n;
    return all;
  };
  const std::uint64_t lostBefore = lost();
  retryNow = true;
  wake.notify_all();
  const bool settled = done.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    return damaged || closed || LowestWaiting() >= target;
  });
  return settled && !damaged && LowestWaiting() >= target && lost() == lostBefore;
}

std::uint64_t HistoryWriter::Committed() const {
  std::lock_guard<std::mutex> hold(lock);
  return counts.written;
}

std::uint64_t HistoryWriter::Dropped() const {
  std::lock_guard<std::mutex> hold(lock);
  std::uint64_t all = 0;
  for (const std::uint64_t n : counts.dropped) all += n;
  return all;
}

HistoryCounts HistoryWriter::Counts() const {
  std::lock_guard<std::mutex> hold(lock);
  HistoryCounts now = counts;
  now.waiting = Waiting();
  return now;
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
    wake.wait(hold, [&] { return stopping || (!queue.empty() && !damaged); });
    if (stopping) break;
    // Lets a batch gather (unless it is full already, or the queue half full), or waits out
    // the backoff after a failed attempt; a flush or the close cuts either short.
    if (trouble == Trouble::kNone) {
      wake.wait_for(hold, std::chrono::milliseconds(options.batchDelayMs), [&] {
        return stopping || retryNow || queue.size() >= options.batchLimit || AboveHalf();
      });
    } else {
      wake.wait_for(hold, std::chrono::milliseconds(retryMs), [&] { return stopping || retryNow; });
    }
    if (stopping) break;
    Attempt(hold);
  }
  // Closing: what is queued gets one more attempt; what that does not write is given up.
  while (!queue.empty() && !damaged) {
    const std::uint64_t failed = counts.failedAttempts;
    Attempt(hold);
    if (counts.failedAttempts != failed) break;
  }
  if (!queue.empty()) {
    const std::size_t left = queue.size();
    queue.clear();
    bytes = 0;
    Drop(HistoryDrop::kRunEnded, left);
    untold.push_back(path + ": " + std::to_string(left) +
                     " frames not written when the history was closed: " + lastError);
  }
  done.notify_all();
}

// One batch: the write lock first (while it is refused, the frames stay in the queue, where
// a full queue drops the oldest), then the rows, the retention when it is due, the commit.
void HistoryWriter::Attempt(std::unique_lock<std::mutex>& hold) {
  retryNow = false;
  const bool retain = options.wallClockMs() >= nextRetainMs;
  hold.unlock();
  Outcome outcome = Begin();
  hold.lock();
  if (outcome.Ok()) {
    std::vector<Row> rows;
    while (!queue.empty() && rows.size() < options.batchLimit) {
      rows.push_back(std::move(queue.front()));
      queue.pop_front();
    }
    flightFrames = rows.size();
    flightLow = rows.empty() ? nextSeq : rows.front().seq;
    hold.unlock();
    outcome = Write(rows, retain);
    hold.lock();
    flightFrames = 0;
    if (outcome.Ok()) {
      for (const Row& row : rows) bytes -= row.bytes;
      counts.written += rows.size();
    } else {
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) queue.push_front(std::move(*row));
      (void)MakeRoom();  // for what came while the batch was out
    }
  }
  Settle(outcome);
  done.notify_all();
  tellAgain = true;
  hold.unlock();
  Tell();
  hold.lock();
}

HistoryWriter::Outcome HistoryWriter::Begin() {
  // A rollback refused after a failed batch leaves its transaction open: it goes first.
  if (sqlite3_get_autocommit(db) == 0)
    (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  const int code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) return {};
  return {code, Message(db, code)};
}

HistoryWriter::Outcome HistoryWriter::Write(const std::vector<Row>& rows, bool retain) {
  Outcome outcome;
  sqlite3_stmt* insert = nullptr;
  int code = sqlite3_prepare_v2(db,
                                "INSERT INTO frames(modem, time_ms, frame, model, modulation, "
                                "evm_db, mer_db, interval_ms) VALUES(?,?,?,?,?,?,?,?)",
                                -1, &insert, nullptr);
  for (const Row& r : rows) {
    if (code != SQLITE_OK) break;
    sqlite3_bind_text(insert, 1, r.modem.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, r.timeMs);
    sqlite3_bind_int64(insert, 3, r.frame);
    sqlite3_bind_text(insert, 4, r.model.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, r.modulation.c_str(), -1, SQLITE_TRANSIENT);
    BindFigure(insert, 6, true, r.evmDb);
    BindFigure(insert, 7, r.haveMer, r.merDb);
    sqlite3_bind_int(insert, 8, r.intervalMs);
    code = sqlite3_step(insert);
    if (code == SQLITE_DONE) code = SQLITE_OK;
    if (code == SQLITE_OK) sqlite3_reset(insert);
  }
  if (code != SQLITE_OK) outcome = {code, Message(db, code)};
  sqlite3_finalize(insert);
  if (outcome.Ok() && retain) (void)Retain(&outcome);
  if (outcome.Ok()) {
    code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) outcome = {code, Message(db, code)};
  }
  if (!outcome.Ok() && sqlite3_get_autocommit(db) == 0) {
    (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return outcome;
}

// Deletes the frames older than the retention, at open and then once an hour.
bool HistoryWriter::Retain(Outcome* outcome) {
  const std::int64_t now = options.wallClockMs();
  if (options.retainDays <= 0) {
    nextRetainMs = now + kRetainEveryMs;
    return true;
  }
  sqlite3_stmt* statement = nullptr;
  int code =
      sqlite3_prepare_v2(db, "DELETE FROM frames WHERE time_ms < ?", -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_bind_int64(statement, 1, now - options.retainDays * kDayMs);
    code = sqlite3_step(statement);
    if (code == SQLITE_DONE) code = SQLITE_OK;
  }
  if (code != SQLITE_OK) *outcome = {code, Message(db, code)};
  sqlite3_finalize(statement);
  if (code == SQLITE_OK) nextRetainMs = now + kRetainEveryMs;
  return code == SQLITE_OK;
}

void HistoryWriter::Settle(const Outcome& outcome) {
  // The queue has room again once it is back to half its bounds.
  const bool roomy = !AboveHalf();
  const auto droppedText = [&] {
    const std::uint64_t n = droppedInTrouble;
    droppedInTrouble = 0;
    return n == 0 ? std::string("no frame was lost")
                  : std::to_string(n) + " frames were dropped (the queue was full)";
  };
  if (outcome.Ok()) {
    lastError.clear();
    retryMs = 0;
    if (trouble != Trouble::kNone) {
      trouble = Trouble::kNone;
      counts.up = true;
      if (roomy) dropping = false;
      untold.push_back(path + ": writing again; " + droppedText());
    } else if (dropping && roomy) {
      dropping = false;
      untold.push_back(path + ": the queue has room again; " + droppedText());
    }
    return;
  }
  lastError = outcome.message;
  ++counts.failedAttempts;
  if (IsDamage(outcome.code)) {
    Stop(outcome.message);
    return;
  }
  // One line when the history starts failing, and when the kind of failure changes (locked
  // by another, or not writable: full, read-only, an I/O error); none for each attempt.
  const Trouble now = IsBusy(outcome.code) ? Trouble::kLocked : Trouble::kUnwritable;
  if (now != trouble) {
    trouble = now;
    counts.up = false;
    untold.push_back(path + ": cannot write: " + outcome.message +
                     "; frames wait in memory (up to " + QueueSize() +
                     ") and are written when the database takes them");
  }
  retryMs = retryMs == 0 ? options.retryFirstMs : std::min(retryMs * 2, options.retryMaxMs);
}

void HistoryWriter::Stop(const std::string& why) {
  damaged = true;
  counts.up = false;
  const std::size_t left = queue.size();
  queue.clear();
  bytes = 0;
  Drop(HistoryDrop::kDamaged, left);
  untold.push_back(path + ": the database is damaged (" + why +
                   "): no frame is written to it any more (" + std::to_string(left) +
                   " waiting were dropped), the polling goes on; stop the monitor, move the file "
                   "aside and start again");
}

void HistoryWriter::Drop(HistoryDrop reason, std::uint64_t frames) {
  counts.dropped[static_cast<std::size_t>(reason)] += frames;
  if (reason == HistoryDrop::kQueueFull) droppedInTrouble += frames;
}

// Drops the oldest waiting frames while the queue is beyond its bounds; false when it did.
bool HistoryWriter::MakeRoom() {
  std::uint64_t dropped = 0;
  while (Full() && !queue.empty()) {
    bytes -= queue.front().bytes;
    queue.pop_front();
    ++dropped;
  }
  if (dropped == 0) return true;
  if (!dropping) {
    dropping = true;
    untold.push_back(path + ": the queue is full (" + QueueSize() +
                     "): the oldest frames are dropped");
  }
  Drop(HistoryDrop::kQueueFull, dropped);
  return false;
}

bool HistoryWriter::Full() const {
  return (options.queueLimit > 0 && Waiting() > options.queueLimit) || bytes > options.queueBytes;
}

bool HistoryWriter::AboveHalf() const {
  return (options.queueLimit > 0 && Waiting() > options.queueLimit / 2) ||
         bytes > options.queueBytes / 2;
}

std::size_t HistoryWriter::Waiting() const { return queue.size() + flightFrames; }

std::uint64_t HistoryWriter::LowestWaiting() const {
  if (flightFrames > 0) return flightLow;
  return queue.empty() ? nextSeq : queue.front().seq;
}

std::string HistoryWriter::QueueSize() const {
  std::string text = SizeText(options.queueBytes);
  if (options.queueLimit > 0) text = std::to_string(options.queueLimit) + " frames, " + text;
  return text;
}

void HistoryWriter::Tell() {
  std::unique_lock<std::mutex> hold(lock);
  if (telling) return;  // the thread telling now tells this too
  telling = true;
  while (tellAgain) {
    tellAgain = false;
    std::vector<std::string> lines;
    lines.swap(untold);
    HistoryCounts now = counts;
    now.waiting = Waiting();
    std::function<void(std::uint64_t)> commit;
    if (onCommit && now.written != toldCommitted) commit = onCommit;
    toldCommitted = now.written;
    hold.unlock();
    for (const std::string& line : lines) {
      if (options.onStateLine) options.onStateLine(line);
    }
    if (options.onCounts) options.onCounts(now);
    if (commit) commit(now.written);
    hold.lock();
  }
  telling = false;
}

}
