#pragma once
// The embedded history of --history FILE: every frame's figures in an SQLite database,
//   frames(modem TEXT, time_ms INTEGER, frame INTEGER, model TEXT, modulation TEXT,
//          evm_db REAL, mer_db REAL, interval_ms INTEGER)
// in WAL mode, so that a reader (a report, sqlite3) never blocks the writer and a killed
// writer never leaves a torn database. The collector only queues a record (no disk I/O on
// the polling path); a writer thread of its own commits the queue in batched transactions.
// When the queue is full a record is dropped and counted rather than the poller held.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "monitor/FrameRecord.h"

struct sqlite3;

namespace monitor {

struct HistoryOptions {
  int retainDays = 0;  // 0: keep every frame; else older frames are deleted
  std::size_t queueLimit = 100000;
  int batchDelayMs = 250;  // how long a record may wait for others to share a commit
  std::size_t batchLimit = 2000;
  std::function<std::int64_t()> wallClockMs;  // for the retention cut; the system clock if unset
};

class HistoryWriter {
 public:
  // Opens (or creates) the database. Null with *error when it cannot be used.
  static std::unique_ptr<HistoryWriter> Open(const std::string& path, HistoryOptions options,
                                             std::string* error);
  // Commits what is queued, then closes.
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Queues a frame; intervalMs is the modem's polling interval (the report's gap rule).
  // False when the queue is full and the record was dropped.
  bool Add(const FrameRecord& record, int intervalMs);
  // Waits (at most timeoutMs) until everything queued so far is committed.
  bool Flush(int timeoutMs);

  std::uint64_t Committed() const;
  std::uint64_t Dropped() const;
  // The last failure of the writer thread, "" when none.
  std::string LastError() const;
  // Called on the writer thread after each commit, with the count committed so far.
  void OnCommit(std::function<void(std::uint64_t)> callback);

 private:
  struct Row {
    FrameRecord record;
    int intervalMs;
  };

  HistoryWriter(sqlite3* db, HistoryOptions options);
  void Run();
  bool Commit(std::deque<Row>& rows);
  void Retain();

  sqlite3* db;
  HistoryOptions options;
  std::deque<Row> queue;
  std::uint64_t queued = 0, settled = 0, committed = 0, dropped = 0;
  std::int64_t nextRetainMs = 0;
  std::string lastError;
  std::function<void(std::uint64_t)> onCommit;
  bool stopping = false;
  mutable std::mutex lock;
  std::condition_variable wake, done;
  std::thread thread;
};

}
