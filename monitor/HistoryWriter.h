#pragma once
// The embedded history of --history FILE: every frame's figures and every failure in an
// SQLite database (the tables of monitor/HistorySchema.h) in WAL mode, so that a reader (a
// report, sqlite3) never blocks the writer and a killed writer never leaves a torn
// database. The collector only queues a record (no disk I/O on the polling path); a writer
// thread of its own commits the queue in batched transactions. The same thread keeps the
// database's size in bounds, at start and then hourly: raw rows older than retainRawDays
// become a row per modem and minute, rows older than retainDays go, and the pages they held
// are given back (monitor/HistoryMinutes.h); it does so a bounded stretch at a time, between
// the batches, so that the frames never wait long behind it.
//
// A database that cannot take a batch (locked by another, a full disk, a file turned
// read-only, an I/O error) is tried again with backoff while the frames wait in a queue
// bounded in memory; only a full queue drops frames, the oldest waiting first. A database
// found damaged is written no more: the frames are dropped from then on. Each change of this
// state is told once, as one line naming the file and SQLite's message; the counts (written,
// dropped by reason, waiting, up) follow every change. A database that fails its check at
// open is refused.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/FrameRecord.h"
#include "monitor/HistoryMinutes.h"

struct sqlite3;

namespace monitor {

// Why frames were given up rather than written.
enum class HistoryDrop {
  kQueueFull,  // the database could not take them in time and the queue was full
  kDamaged,    // the database was found damaged, and is written no more
  kRunEnded,   // still waiting when the writer closed, the database failing
};
constexpr int kHistoryDropCount = 3;
// The label of the reason: "queue_full", "database_damaged", "run_ended".
const char* HistoryDropName(HistoryDrop reason);

// What the writer has done so far.
struct HistoryCounts {
  std::uint64_t written = 0;                               // rows committed
  std::array<std::uint64_t, kHistoryDropCount> dropped{};  // frames, by HistoryDrop
  std::size_t waiting = 0;                                 // frames queued, not yet committed
  bool up = true;                    // false while batches fail, and once damaged
  std::uint64_t failedAttempts = 0;  // batches tried and not committed
};

struct HistoryOptions {
  int retainDays = 0;     // 0: keep every row; else older rows (raw and minute) are deleted
  int retainRawDays = 0;  // 0: raw rows are kept as long as the rest; else rolled up after it
  // The bound of the frames waiting, in bytes of memory (about) and in frames (0: none).
  std::size_t queueBytes = std::size_t{64} << 20;
  std::size_t queueLimit = 0;
  // A database file up to this size is checked whole at open (PRAGMA quick_check); a larger
  // one only for its header and schema, so that the start stays quick.
  std::uint64_t checkLimitBytes = std::uint64_t{1} << 30;
  int batchDelayMs = 250;  // how long a record may wait for others to share a commit
  std::size_t batchLimit = 2000;
  int busyTimeoutMs = 1000;  // how long one attempt waits for another's lock
  int retryFirstMs = 100;    // the wait after a failed attempt, doubling up to retryMaxMs
  int retryMaxMs = 5000;
  std::function<std::int64_t()> wallClockMs;  // for the retention cut; the system clock if unset
  // Told one at a time, never under the writer's lock (they may ask the writer anything but
  // must not close it): each change of state as one line without its line break, and the
  // counts after every change.
  std::function<void(const std::string& line)> onStateLine;
  std::function<void(const HistoryCounts& counts)> onCounts;
};

class HistoryWriter {
 public:
  // Opens (or creates) the database. Null with *error when it cannot be used; a database that
  // fails its check is refused with a message that names the file and what to do.
  static std::unique_ptr<HistoryWriter> Open(const std::string& path, HistoryOptions options,
                                             std::string* error);
  ~HistoryWriter();  // closes, as Close does
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Queues a frame; intervalMs is the modem's polling interval (the report's gap rule).
  // False when a frame was dropped for it: the oldest waiting, the queue being full (a batch
  // being written at that moment is kept), or this one, the database being damaged.
  bool Add(const FrameRecord& record, int intervalMs);
  // Queues a failed connect or fetch of the modem, by its reason's label (a text that lives
  // as long as the program, such as ReasonName's); dropped as a frame is.
  bool AddFailure(const std::string& modem, std::int64_t timeMs, const char* reason);
  // Asks for an attempt at once and waits (at most timeoutMs) until every frame queued so far
  // is committed or dropped. True when they were all committed.
  bool Flush(int timeoutMs);
  // Stops the writer thread: what is still queued gets one more attempt, and what that does
  // not write is dropped and told. Then the database is closed. Once only; later calls do
  // nothing.
  void Close();
  // Asks for a pass of the upkeep now (the roll-up, the retention, the pages given back, as at
  // start), with the cuts of the wall clock's time now, and waits (at most timeoutMs) until it
  // is done. True when it was.
  bool Upkeep(int timeoutMs);

  std::uint64_t Committed() const;
  std::uint64_t Dropped() const;  // for every reason
  HistoryCounts Counts() const;
  // SQLite's message of the last failed attempt, "" once a batch commits again.
  std::string LastError() const;
  // Called with the count committed so far after each commit, in the same way as
  // onStateLine and onCounts (so it may ask for Committed()).
  void OnCommit(std::function<void(std::uint64_t)> callback);

 private:
  struct Row {
    std::string modem, model, modulation;
    std::int64_t timeMs;
    long frame;
    double evmDb, merDb;
    bool haveMer;
    int intervalMs;
    std::uint64_t seq;             // the order of Add
    std::size_t bytes;             // what it holds in memory, about
    const char* reason = nullptr;  // a failure's label; null for a frame
  };
  struct Outcome;
  enum class Trouble { kNone, kLocked, kUnwritable };

  HistoryWriter(sqlite3* db, std::string path, HistoryOptions options);
  void Run();
  void Attempt(std::unique_lock<std::mutex>& hold);
  Outcome Begin();
  bool Queue(Row row);
  Outcome Write(const std::vector<Row>& rows);
  // With `lock` held: whether a step of the upkeep may be taken now, and when to look again
  // (none while the database fails, or is damaged).
  bool UpkeepReady() const;
  std::optional<std::chrono::steady_clock::time_point> UpkeepWakeAt() const;
  void UpkeepStep(std::unique_lock<std::mutex>& hold);
  Outcome UpkeepRows(bool* passDone);
  Outcome UpkeepPages(bool* passDone);
  // With `lock` held.
  void Settle(const Outcome& outcome);
  void Stop(const std::string& why);
  void Drop(HistoryDrop reason, std::uint64_t frames);
  bool MakeRoom();
  bool Full() const;
  bool AboveHalf() const;
  std::size_t Waiting() const;
  std::uint64_t LowestWaiting() const;
  std::string QueueSize() const;
  // Hands the untold lines and the counts to the listeners, outside `lock`.
  void Tell();

  sqlite3* db;
  const std::string path;
  HistoryOptions options;
  std::deque<Row> queue;  // waiting, oldest first
  std::size_t bytes = 0;  // of the queue and of the batch being written
  std::size_t flightFrames = 0;
  std::uint64_t flightLow = 0;  // the first seq of the batch being written
  std::uint64_t nextSeq = 0;
  HistoryCounts counts;
  Trouble trouble = Trouble::kNone;
  bool dropping = false;
  bool damaged = false;
  std::uint64_t droppedInTrouble = 0;
  int retryMs = 0;
  bool retryNow = false;
  // The upkeep's pass, its progress known to the writer thread alone: the cuts, the last
  // modem done, whether rows were deleted, whether it gives pages back now.
  bool incrementalVacuum = false;
  UpkeepCuts cuts;
  std::string upkeepAfter;
  bool upkeepDeleted = false, upkeepPages = false;
  // Under `lock`.
  bool passActive = false, passAsked = false;
  std::uint64_t passesDone = 0;
  std::chrono::steady_clock::time_point nextPassAt, stepNotBefore;
  int upkeepRetryMs = 0;
  bool upkeepTold = false;
  std::string lastError;
  std::vector<std::string> untold;
  bool tellAgain = false, telling = false;
  std::uint64_t toldCommitted = 0;
  std::function<void(std::uint64_t)> onCommit;
  bool stopping = false, closed = false;
  mutable std::mutex lock;
  std::condition_variable wake, done;
  std::thread thread;
};

}
