// The size of the history a year brings: MODEMS modems polled at 1 Hz for DAYS days, written
// through the history writer as the monitor writes them (its clock the frames' own), with an
// outage of 90 s a day per modem (its failures as the backoff tries, 1 s doubling), the
// upkeep asked for each simulated hour as the monitor does it (raw rows kept 7 days, rows
// kept DAYS), then the file measured: its size, and each table's pages (SQLite's dbstat),
// given as bytes per modem-year of minute rows and per modem-week of raw rows.
// Usage: history_year_bench [MODEMS] [DAYS] [FILE]     (3 modems, 365 days, a file in TMPDIR
// that is removed at the end; a FILE given is kept)
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "monitor/HistoryWriter.h"

namespace {

constexpr std::int64_t kStartMs = 1797724800000;  // 2026-12-20T00:00:00Z
constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr int kRawDays = 7;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Bytes of each table with its indexes, from SQLite's own page count.
std::map<std::string, long long> TableBytes(const std::string& path) {
  std::map<std::string, long long> bytes;
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT coalesce(m.tbl_name, d.name), sum(d.pgsize) FROM dbstat d "
                         "LEFT JOIN sqlite_schema m ON m.name = d.name GROUP BY 1",
                         -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      bytes[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = sqlite3_column_int64(s, 1);
    }
  } else {
    std::fprintf(stderr, "history_year_bench: dbstat: %s\n", sqlite3_errmsg(db));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return bytes;
}

long long Rows(const std::string& path, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  long long n = -1;
  const std::string sql = std::string("SELECT count(*) FROM ") + table;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    n = sqlite3_column_int64(s, 0);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int modems = argc > 1 ? std::atoi(argv[1]) : 3;
  const int days = argc > 2 ? std::atoi(argv[2]) : 365;
  if (modems < 1 || days <= kRawDays) {
    std::fprintf(stderr, "usage: history_year_bench [MODEMS] [DAYS > %d] [FILE]\n", kRawDays);
    return 64;
  }
  const char* tmp = std::getenv("TMPDIR");
  const bool keep = argc > 3;
  const std::string path =
      keep ? argv[3] : std::string(tmp ? tmp : "/tmp") + "/history_year_bench.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);

  std::int64_t nowMs = kStartMs;
  monitor::HistoryOptions options;
  options.retainDays = days;
  options.retainRawDays = kRawDays;
  options.batchLimit = 20000;
  options.queueLimit = 200000;
  options.wallClockMs = [&nowMs] { return nowMs; };
  std::string error;
  auto writer = monitor::HistoryWriter::Open(path, options, &error);
  if (!writer) {
    std::fprintf(stderr, "history_year_bench: %s\n", error.c_str());
    return 1;
  }
  std::mt19937 chance(20261220);
  std::vector<double> evm(static_cast<std::size_t>(modems), 26.0);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(modems));
  for (int m = 0; m < modems; ++m) names.push_back("modem-" + std::to_string(m + 1));
  monitor::FrameRecord record;
  record.model = "PTV-380";
  record.modulation = "16QAM";
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration upkeep{};
  long long frames = 0, failures = 0;
  const std::int64_t endMs = kStartMs + static_cast<std::int64_t>(days) * 24 * kHourMs;
  for (std::int64_t hour = kStartMs; hour < endMs; hour += kHourMs) {
    for (std::int64_t second = 0; second < 3600; ++second) {
      nowMs = hour + second * 1000;
      const std::int64_t ofDay = (nowMs - kStartMs) % (24 * kHourMs);
      for (int m = 0; m < modems; ++m) {
        // Each modem's outage of the day starts at an hour of its own.
        const std::int64_t down = ofDay - (3 + 5 * m) % 24 * kHourMs;
        if (down >= 0 && down < 90000) {
          const std::int64_t s = down / 1000;
          if ((s & (s + 1)) == 0) {  // 0, 1, 3, 7, 15, ...: the backoff's attempts
            writer->AddFailure(names[m], nowMs + 7, "timeout");
            ++failures;
          }
          continue;
        }
        double& level = evm[static_cast<std::size_t>(m)];
        level += (static_cast<double>(chance() % 2001) - 1000.0) / 20000.0 - (level - 26.0) / 500;
        record.modem = names[m];
        record.timeMs = nowMs + static_cast<std::int64_t>(chance() % 40);
        record.frame = ++frames;
        record.evmDb = level + static_cast<double>(chance() % 1000) / 1000.0;
        record.figures = {{"mer_db", record.evmDb + 0.37}};
        writer->Add(record, 1000);
      }
      while (writer->Counts().waiting >= options.queueLimit / 2) std::this_thread::yield();
    }
    bool ok = writer->Flush(600000);
    const auto before = std::chrono::steady_clock::now();
    ok = ok && writer->Upkeep(600000);
    if (!ok) {
      std::fprintf(stderr, "history_year_bench: the writer failed: %s\n",
                   writer->LastError().c_str());
      return 1;
    }
    upkeep += std::chrono::steady_clock::now() - before;
  }
  const double total = Seconds(std::chrono::steady_clock::now() - started);
  const std::uint64_t dropped = writer->Dropped();
  writer.reset();

  const auto size = std::filesystem::file_size(path);
  const auto bytes = TableBytes(path);
  const auto of = [&](const char* table) {
    const auto at = bytes.find(table);
    return at == bytes.end() ? 0LL : at->second;
  };
  const double minuteDays = days - kRawDays;
  const double minutesBytes = static_cast<double>(of("minutes") + of("minute_failures"));
  const double rawBytes = static_cast<double>(of("frames") + of("failures"));
  std::printf("%d modems, %d days at 1 Hz: %lld frames, %lld failures, %llu dropped\n", modems,
              days, frames, failures, static_cast<unsigned long long>(dropped));
  std::printf("file:         %.1f MiB (%llu bytes)\n", static_cast<double>(size) / 1048576.0,
              static_cast<unsigned long long>(size));
  for (const auto& [name, b] : bytes) {
    std::printf("  %-16s %10.1f MiB\n", name.c_str(), static_cast<double>(b) / 1048576.0);
  }
  std::printf("rows:         %lld minutes, %lld minute_failures, %lld frames, %lld failures\n",
              Rows(path, "minutes"), Rows(path, "minute_failures"), Rows(path, "frames"),
              Rows(path, "failures"));
  std::printf("minute rows:  %.1f MiB a modem-year (%.1f bytes a minute)\n",
              minutesBytes / modems / minuteDays * 365 / 1048576.0,
              minutesBytes / modems / (minuteDays * 1440));
  std::printf("raw rows:     %.1f MiB a modem-week (%.1f bytes a frame)\n",
              rawBytes / modems / 1048576.0,
              rawBytes / static_cast<double>(std::max(1LL, Rows(path, "frames"))));
  std::printf("a modem:      %.1f MiB of the file (--retain %d --retain-raw %d)\n",
              static_cast<double>(size) / modems / 1048576.0, days, kRawDays);
  std::printf("time:         %.1f s in all; the hourly upkeep %.1f ms a pass (%d modems)\n", total,
              Seconds(upkeep) * 1000 / (days * 24.0), modems);
  if (!keep) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
  return dropped == 0 ? 0 : 1;
}
