#include "monitor/HistoryWriter.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "monitor/HistorySchema.h"
#include "monitor/TimeText.h"

namespace monitor {

namespace {

constexpr auto kUpkeepEvery = std::chrono::hours(1);
// A step of the upkeep: about this many rows, of at most this many modems, in one
// transaction; a step that gives pages back, this many pages (of 4 KiB).
constexpr long kUpkeepRows = 20000;
constexpr int kUpkeepModems = 200;
constexpr int kUpkeepPages = 2048;
constexpr int kUpkeepRetryFirstMs = 1000, kUpkeepRetryMaxMs = 60000;
constexpr int kOpenBusyTimeoutMs = 5000;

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
  bool incremental = false;
  if (!PrepareHistorySchema(db, noSize || size == 0, &incremental, &why)) {
    *error = path + ": " + why;
    sqlite3_close(db);
    return nullptr;
  }
  if (!options.wallClockMs) options.wallClockMs = WallClockMs;
  std::unique_ptr<HistoryWriter> writer(new HistoryWriter(db, path, std::move(options)));
  writer->incrementalVacuum = incremental;
  if (!incremental) {
    writer->untold.push_back(path +
                             ": the database keeps the pages of deleted rows for its own later "
                             "rows and never shrinks (made without incremental vacuum); to "
                             "switch it, stop the monitor and run once: sqlite3 " +
                             path + " 'PRAGMA auto_vacuum=INCREMENTAL; VACUUM;'");
    writer->tellAgain = true;
  }
  // From here a lock of another is waited for a moment only: the writer tries again later.
  sqlite3_busy_timeout(db, writer->options.busyTimeoutMs);
  // The first pass of the upkeep is due at once.
  writer->nextPassAt = writer->stepNotBefore = std::chrono::steady_clock::now();
  writer->thread = std::thread([w = writer.get()] { w->Run(); });
  writer->Tell();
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
  return Queue(std::move(row));
}

bool HistoryWriter::AddFailure(const std::string& modem, std::int64_t timeMs, const char* reason) {
  Row row{modem, "", "", timeMs, 0, 0.0, 0.0, false, 0, 0, 0, reason};
  return Queue(std::move(row));
}

bool HistoryWriter::Queue(Row row) {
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
    const auto ready = [&] { return stopping || (!queue.empty() && !damaged) || UpkeepReady(); };
    if (const auto at = UpkeepWakeAt()) {
      wake.wait_until(hold, *at, ready);
    } else {
      wake.wait(hold, ready);
    }
    if (stopping) break;
    if (queue.empty() || damaged) {
      if (UpkeepReady()) UpkeepStep(hold);
      continue;
    }
    // Lets a batch gather (unless it is full already, or the queue half full), or waits out
    // the backoff after a failed attempt; a flush or the close cuts either short. The time a
    // batch gathers goes to the upkeep while it has work.
    if (trouble == Trouble::kNone) {
      const auto gathered =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(options.batchDelayMs);
      const auto batchReady = [&] {
        return stopping || retryNow || queue.size() >= options.batchLimit || AboveHalf();
      };
      while (!batchReady() && UpkeepReady() && std::chrono::steady_clock::now() < gathered) {
        UpkeepStep(hold);
      }
      wake.wait_until(hold, gathered, batchReady);
    } else {
      wake.wait_for(hold, std::chrono::milliseconds(retryMs), [&] { return stopping || retryNow; });
    }
    if (stopping) break;
    Attempt(hold);
  }
  // Closing: what is queued gets one more attempt; what that does not write is given up. A
  // pass of the upkeep under way is left for the next start (each of its steps stands alone).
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
// a full queue drops the oldest), then the rows, the commit.
void HistoryWriter::Attempt(std::unique_lock<std::mutex>& hold) {
  retryNow = false;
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
    outcome = Write(rows);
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

HistoryWriter::Outcome HistoryWriter::Write(const std::vector<Row>& rows) {
  Outcome outcome;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* failure = nullptr;
  int code = sqlite3_prepare_v2(db,
                                "INSERT INTO frames(modem, time_ms, frame, model, modulation, "
                                "evm_db, mer_db, interval_ms) VALUES(?,?,?,?,?,?,?,?)",
                                -1, &insert, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v2(db, "INSERT INTO failures(modem, time_ms, reason) VALUES(?,?,?)", -1,
                              &failure, nullptr);
  }
  for (const Row& r : rows) {
    if (code != SQLITE_OK) break;
    sqlite3_stmt* statement = r.reason != nullptr ? failure : insert;
    sqlite3_bind_text(statement, 1, r.modem.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, r.timeMs);
    if (r.reason != nullptr) {
      sqlite3_bind_text(statement, 3, r.reason, -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(statement, 3, r.frame);
      sqlite3_bind_text(statement, 4, r.model.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 5, r.modulation.c_str(), -1, SQLITE_TRANSIENT);
      BindFigure(statement, 6, true, r.evmDb);
      BindFigure(statement, 7, r.haveMer, r.merDb);
      sqlite3_bind_int(statement, 8, r.intervalMs);
    }
    code = sqlite3_step(statement);
    if (code == SQLITE_DONE) code = SQLITE_OK;
    if (code == SQLITE_OK) sqlite3_reset(statement);
  }
  if (code != SQLITE_OK) outcome = {code, Message(db, code)};
  sqlite3_finalize(insert);
  sqlite3_finalize(failure);
  if (outcome.Ok()) {
    code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) outcome = {code, Message(db, code)};
  }
  if (!outcome.Ok() && sqlite3_get_autocommit(db) == 0) {
    (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return outcome;
}

bool HistoryWriter::Upkeep(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock);
  const std::uint64_t target = passesDone + (passActive ? 2 : 1);
  passAsked = true;
  wake.notify_all();
  return done.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    return passesDone >= target || damaged || closed;
  }) && passesDone >= target;
}

bool HistoryWriter::UpkeepReady() const {
  if (damaged || stopping || trouble != Trouble::kNone) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < stepNotBefore) return false;
  return passActive || passAsked || now >= nextPassAt;
}

std::optional<std::chrono::steady_clock::time_point> HistoryWriter::UpkeepWakeAt() const {
  if (damaged || trouble != Trouble::kNone) return std::nullopt;
  if (passActive || passAsked) return stepNotBefore;
  return std::max(nextPassAt, stepNotBefore);
}

// One step of the upkeep's pass (the first starts it): a transaction of old rows rolled up
// and deleted, or of pages given back once the rows are done.
void HistoryWriter::UpkeepStep(std::unique_lock<std::mutex>& hold) {
  if (!passActive) {
    passActive = true;
    passAsked = false;
    cuts = CutsAt(options.wallClockMs(), options.retainDays, options.retainRawDays);
    upkeepAfter.clear();
    upkeepDeleted = upkeepPages = false;
  }
  bool passDone = !cuts.retain && !cuts.rollUp;
  Outcome outcome;
  if (!passDone) {
    hold.unlock();
    outcome = upkeepPages ? UpkeepPages(&passDone) : UpkeepRows(&passDone);
    hold.lock();
  }
  const auto now = std::chrono::steady_clock::now();
  if (outcome.Ok()) {
    upkeepRetryMs = 0;
    upkeepTold = false;
    if (passDone) {
      passActive = false;
      ++passesDone;
      nextPassAt = now + kUpkeepEvery;
    }
  } else if (IsDamage(outcome.code)) {
    Stop(outcome.message);
  } else {
    // Tried again after a while; a lock of another only delays it, and goes untold.
    upkeepRetryMs =
        upkeepRetryMs == 0 ? kUpkeepRetryFirstMs : std::min(upkeepRetryMs * 2, kUpkeepRetryMaxMs);
    stepNotBefore = now + std::chrono::milliseconds(upkeepRetryMs);
    if (!IsBusy(outcome.code) && !upkeepTold) {
      upkeepTold = true;
      untold.push_back(path + ": cannot roll up or delete old rows: " + outcome.message +
                       "; tried again later (the frames are written as before)");
    }
  }
  done.notify_all();
  tellAgain = true;
  hold.unlock();
  Tell();
  hold.lock();
}

HistoryWriter::Outcome HistoryWriter::UpkeepRows(bool* passDone) {
  Outcome outcome = Begin();
  if (!outcome.Ok()) return outcome;
  const std::string after = upkeepAfter;
  bool deleted = false;
  long budget = kUpkeepRows;
  int code = SQLITE_OK;
  for (int modems = 0; budget > 0 && modems < kUpkeepModems; ++modems) {
    std::string modem;
    bool found = false;
    if ((code = NextHistoryModem(db, upkeepAfter, &modem, &found)) != SQLITE_OK) break;
    if (!found) {
      *passDone = true;
      break;
    }
    long touched = 0;
    bool finished = false;
    if ((code = UpkeepModem(db, modem, cuts, budget, &touched, &finished)) != SQLITE_OK) break;
    budget -= touched;
    deleted = deleted || touched > 0;
    if (!finished) break;  // the same modem again, in the next step
    upkeepAfter = modem;
  }
  if (code == SQLITE_OK) code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    outcome = {code, Message(db, code)};
    if (sqlite3_get_autocommit(db) == 0)
      (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    upkeepAfter = after;
    *passDone = false;
    return outcome;
  }
  upkeepDeleted = upkeepDeleted || deleted;
  // The rows done, the pages they held go back, when the database gives pages back.
  if (*passDone && upkeepDeleted && incrementalVacuum) {
    upkeepPages = true;
    *passDone = false;
  }
  return outcome;
}

HistoryWriter::Outcome HistoryWriter::UpkeepPages(bool* passDone) {
  const std::string vacuum = "PRAGMA incremental_vacuum(" + std::to_string(kUpkeepPages) + ")";
  int code = sqlite3_exec(db, vacuum.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* left = nullptr;
  if (code == SQLITE_OK) code = sqlite3_prepare_v2(db, "PRAGMA freelist_count", -1, &left, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(left);
    if (code == SQLITE_ROW) {
      *passDone = sqlite3_column_int64(left, 0) == 0;
      code = SQLITE_OK;
    }
  }
  sqlite3_finalize(left);
  if (code != SQLITE_OK) return {code, Message(db, code)};
  // The file shrinks when the log is copied back into it: at once, where no reader holds an
  // older view (else at a later checkpoint).
  if (*passDone)
    (void)sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return {};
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
