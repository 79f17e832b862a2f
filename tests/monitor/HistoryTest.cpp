// The SQLite history: the report's figures from what was written, retention, and a writer
// killed mid-write that leaves a readable database holding every frame it had committed.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <random>

#include "ChildProcess.h"
#include "monitor/HistoryReport.h"
#include "monitor/HistoryWriter.h"
#include "tests/dialogs/TempDir.h"

using monitor::FrameRecord;
using monitor::HistoryOptions;
using monitor::HistoryWriter;
using monitor::ReportOptions;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kStart = 1797724800000;  // 2026-12-20T00:00:00.000Z

// Times are whole seconds after kStart, so an expected date can be read off the argument. The
// frame number is not set here; the tests that look at numbering fill it in themselves.
FrameRecord Frame(const std::string& modem, std::int64_t seconds, const char* modulation,
                  double evm) {
  FrameRecord r;
  r.modem = modem;
  r.timeMs = kStart + seconds * 1000;
  r.model = "PTV-380";
  r.modulation = modulation;
  r.evmDb = evm;
  return r;
}

// Writes the frames (polled every intervalMs), lets the upkeep's pass of the options' clock
// run, and closes the database.
void WriteFrames(const std::string& path, const std::vector<FrameRecord>& frames, int intervalMs,
                 HistoryOptions options = {}) {
  // The helper returns void because ASSERT stops a function by a plain return. With an empty frame
  // list it still opens the database and runs the upkeep, which is how other tests create an empty
  // history or apply retention alone.
  std::string error;
  auto writer = HistoryWriter::Open(path, options, &error);
  ASSERT_TRUE(writer) << error;
  for (const FrameRecord& f : frames) ASSERT_TRUE(writer->Add(f, intervalMs));
  // Add only queues, so the count of committed frames is exact only after the flush. Upkeep comes
  // last so that its pass sees the frames just written.
  ASSERT_TRUE(writer->Flush(10000)) << writer->LastError();
  EXPECT_EQ(writer->Committed(), frames.size());
  ASSERT_TRUE(writer->Upkeep(10000));
}

std::string Report(const ReportOptions& options) {
  std::string out, error;
  // EXPECT rather than ASSERT, as this function returns a value; a failed report gives whatever
  // text it left, and the caller's comparison goes on from there.
  EXPECT_TRUE(monitor::WriteReport(options, &out, &error)) << error;
  return out;
}

// Modem a polled each minute: below 25 dB at 0-60 s (counted), a NONE frame and a frame
// without a constellation left out, a gap of 8 minutes (not counted), below again 600-660 s.
std::vector<FrameRecord> Fleet() {
  return {Frame("a", 0, "QPSK", 20.0),   Frame("a", 60, "QPSK", 10.0),
          Frame("a", 90, "NONE", 5.0),   Frame("a", 100, "8QAM", -1.0),
          Frame("a", 120, "QPSK", 30.0), Frame("a", 600, "QPSK", 12.0),
          Frame("a", 660, "QPSK", 11.0), Frame("b", 5, "NONE", 0.0),
          Frame("c", 10, "8PSK", kInf),  Frame("c", 70, "8PSK", 20.0)};
}

TEST(History, ReportFromWhatWasWritten) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  WriteFrames(path, Fleet(), 60000);
  const std::string header =
      "modem\tframes\tfirst\tlast\tbest_db\tworst_db\tmean_db\tminutes_below\n";
  // The means average error power, not dB. For c, an ideal frame adds 0 and 20 dB adds 0.01, so
  // the mean is 0.005, or 23.0103 dB. For a under limit 25, the pairs 0-60 s and 600-660 s count
  // 60 s each, giving 2.00; 120-600 s is beyond three intervals of 60 s. Since 100 s, the first
  // time is 120 s, because the frame at 100 s is unmeasured. Modem b keeps a row of dashes, while
  // an unknown modem gives no row at all.
  const struct {
    const char* what;
    ReportOptions options;
    std::string report;
  } cases[] = {
      {"all, limit 25",
       {path, false, 0, "", true, 25.0},
       header +
           "a\t5\t2026-12-20T00:00:00.000Z\t2026-12-20T00:11:00.000Z\t30.0000\t10.0000\t12.9494\t"
           "2.00\n"
           "b\t0\t-\t-\t-\t-\t-\t-\n"
           "c\t2\t2026-12-20T00:00:10.000Z\t2026-12-20T00:01:10.000Z\tinf\t20.0000\t23.0103\t"
           "0.00\n"},
      {"since 100 s, no limit",
       {path, true, kStart + 100000, "a", false, 0.0},
       header +
           "a\t3\t2026-12-20T00:02:00.000Z\t2026-12-20T00:11:00.000Z\t30.0000\t11.0000\t13.2018\t"
           "-\n"},
      {"one modem",
       {path, false, 0, "c", true, 21.0},
       header + "c\t2\t2026-12-20T00:00:10.000Z\t2026-12-20T00:01:10.000Z\tinf\t20.0000\t23.0103\t"
                "0.00\n"},
      {"a modem that is not there", {path, false, 0, "zz", false, 0.0}, header},
  };
  for (const auto& c : cases) EXPECT_EQ(Report(c.options), c.report) << c.what;
}

TEST(History, MinutesBelowCountOnlyShortGapsBetweenFramesBothBelow) {
  // The path stays empty because SummariseFrames is handed its frames directly; only the limit of
  // 15 dB matters here.
  const ReportOptions options{"", false, 0, "", true, 15.0};
  const struct {
    // Each frame is its time in ms, EVM in dB, polling interval in ms and whether it was measured.
    // A gap of exactly three intervals (3000 ms) counts in full and 3001 ms counts nothing. An
    // unmeasured frame is passed over, so its neighbours at 0 and 2000 ms join into 2 s. An EVM
    // equal to the limit is not below it.
    std::vector<monitor::ReportFrame> frames;
    double minutes;
  } cases[] = {
      {{{0, 10, 1000, true}, {1000, 10, 1000, true}, {2000, 10, 1000, true}}, 2.0 / 60},
      {{{0, 10, 1000, true}, {3000, 10, 1000, true}}, 3.0 / 60},
      {{{0, 10, 1000, true}, {3001, 10, 1000, true}}, 0.0},
      {{{0, 10, 1000, true}, {1000, 20, 1000, true}, {2000, 10, 1000, true}}, 0.0},
      {{{0, 10, 1000, true}, {1000, 10, 1000, false}, {2000, 10, 1000, true}}, 2.0 / 60},
      {{{0, 15, 1000, true}, {1000, 15, 1000, true}}, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(monitor::SummariseFrames("m", c.frames, options).minutesBelow, c.minutes, 1e-12);
  }
}

TEST(History, RetentionDeletesOnlyOlderFrames) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  // Ten days after kStart. Keeping two days puts the cut at day 8, so the frame of day 0 goes,
  // while those at day 9 and one second before day 10 stay.
  const std::int64_t now = kStart + 10LL * 86400000;
  WriteFrames(path,
              {Frame("m", 0, "QPSK", 20), Frame("m", 9 * 86400, "QPSK", 21),
               Frame("m", 10 * 86400 - 1, "QPSK", 22)},
              1000);
  HistoryOptions keepTwoDays;
  keepTwoDays.retainDays = 2;
  keepTwoDays.wallClockMs = [now] { return now; };
  // Nothing is added here; this second opening exists for its upkeep pass, which works by the
  // fixed clock.
  WriteFrames(path, {}, 1000, keepTwoDays);
  const std::string report = Report({path, false, 0, "", false, 0});
  EXPECT_NE(report.find("m\t2\t2026-12-29T00:00:00.000Z\t2026-12-29T23:59:59.000Z\t"),
            std::string::npos)
      << report;
}

TEST(History, AReportOfAMissingFileIsAnError) {
  TempDir dir;
  std::string out, error;
  EXPECT_FALSE(monitor::WriteReport({dir.path + "/none.db", false, 0, "", false, 0}, &out, &error));
  EXPECT_NE(error.find(dir.path + "/none.db: "), std::string::npos) << error;
}

// The frame numbers stored for a modem, and whether the database checks as sound.
struct Stored {
  // False until the check has answered "ok", so a check that cannot run reads as a damaged
  // database.
  bool sound = false;
  long count = 0;
  long highest = 0;
};

Stored Inspect(const std::string& path, const std::string& modem) {
  Stored stored;
  sqlite3* db = nullptr;
  // Opened for writing because SQLite may have to recover the log a killed writer left behind.
  // Without the create flag, a missing file is an error instead of a new empty database.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  // A sound database gives the single row "ok"; otherwise the first row describes a problem.
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW) {
    stored.sound =
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  }
  sqlite3_finalize(check);
  sqlite3_stmt* count = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*), max(frame) FROM frames WHERE modem = ?", -1, &count,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(count, 1, modem.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(count) == SQLITE_ROW) {
      stored.count = sqlite3_column_int64(count, 0);
      // With no rows max(frame) is NULL, which reads as 0 and so equals the count.
      stored.highest = sqlite3_column_int64(count, 1);
    }
  }
  sqlite3_finalize(count);
  sqlite3_close(db);
  return stored;
}

TEST(History, AWriterKilledMidWriteLosesNoCommittedFrame) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  std::mt19937 chance(20261220);
  // All rounds share one file, so each child after the first opens what a killed one left. A modem
  // name per round keeps the counts apart.
  for (int round = 0; round < 12; ++round) {
    const std::string modem = "run-" + std::to_string(round);
    ChildProcess child({BuiltProgram("tests/monitor/history_child"), path, modem});
    ASSERT_TRUE(child.Running());
    // Lets it commit a few batches, then kills it somewhere in the middle of writing more.
    const int commits = 1 + static_cast<int>(chance() % 4);
    long committed = 0;
    std::string line;
    for (int k = 0; k < commits; ++k) {
      ASSERT_TRUE(child.ReadLine(&line, 10000)) << "round " << round << ": no commit";
      ASSERT_EQ(line.rfind("committed ", 0), 0u) << line;
      // Skips the ten characters of "committed ". The number replaces the earlier one rather than
      // adding to it, so the last line read stands.
      committed = std::stol(line.substr(10));
    }
    // 137, the usual status of a process ended by SIGKILL.
    EXPECT_EQ(child.Kill(), 128 + 9);
    const Stored stored = Inspect(path, modem);
    EXPECT_TRUE(stored.sound) << "round " << round;
    // More frames than announced are fine: the child may have committed another batch after the
    // last line read here.
    EXPECT_GE(stored.count, committed) << "round " << round << ": a committed frame was lost";
    // With frames numbered from 1, a hole would put the highest number above the count, as in 40
    // rows with highest 41.
    EXPECT_EQ(stored.highest, stored.count) << "round " << round << ": frames 1..N, none missing";
    // The report reads the database as it was left.
    std::string report, error;
    EXPECT_TRUE(monitor::WriteReport({path, false, 0, modem, false, 0}, &report, &error)) << error;
    EXPECT_NE(report.find(modem + "\t" + std::to_string(stored.count) + "\t"), std::string::npos)
        << report;
  }
}

// While another writer holds the database, the collector's Add never waits: the queue keeps
// what fits, each frame beyond it dropping the oldest and counted; once the database is free,
// what was queued is committed.
TEST(History, ABlockedDatabaseFillsTheQueueWithoutHoldingThePoller) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  // Makes the tables before the lock is taken, since creating them needs a write that the lock
  // would hold up.
  WriteFrames(path, {}, 1000);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  HistoryOptions small;
  small.queueLimit = 20;
  small.batchLimit = 5;
  small.batchDelayMs = 1;
  std::string error;
  auto writer = HistoryWriter::Open(path, small, &error);
  ASSERT_TRUE(writer) << error;
  constexpr int kOffered = 500;
  int accepted = 0;
  for (int k = 1; k <= kOffered; ++k) {
    FrameRecord frame = Frame("m", k, "QPSK", 20.0);
    frame.frame = k;
    // A frame that pushes out an older one counts as not accepted although it is queued itself.
    // Each such call loses one frame, so the sum is still the number that survive.
    accepted += writer->Add(frame, 1000);
  }
  // 20 in the queue plus at most one batch of 5 that the writer has already taken out and cannot
  // commit.
  EXPECT_LE(accepted, 25) << "the queue grew past its bound";
  EXPECT_GE(accepted, 20);
  EXPECT_EQ(writer->Dropped(), static_cast<std::uint64_t>(kOffered - accepted));

  // The lock must go before the flush, which could not finish while it is held.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(writer->Flush(10000)) << writer->LastError();
  EXPECT_EQ(writer->Committed(), static_cast<std::uint64_t>(accepted));
  // Closes the writer before the file is inspected.
  writer.reset();
  const Stored stored = Inspect(path, "m");
  EXPECT_TRUE(stored.sound);
  EXPECT_EQ(stored.count, accepted);
}

// A report read while the writer commits (WAL: the reader sees the last commit, the writer
// goes on) never fails and never sees fewer frames than the time before.
TEST(History, AReportReadsWhileTheWriterCommits) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  HistoryOptions quick;
  quick.batchDelayMs = 1;
  quick.batchLimit = 50;
  std::string error;
  auto writer = HistoryWriter::Open(path, quick, &error);
  ASSERT_TRUE(writer) << error;
  long written = 0, seen = 0;
  for (int round = 0; round < 30; ++round) {
    for (int k = 0; k < 200; ++k) {
      FrameRecord frame = Frame("live", ++written, "QPSK", 25.0);
      frame.frame = written;
      writer->Add(frame, 1000);
    }
    std::string report;
    // No flush comes first, so the report runs while batches are still being committed.
    ASSERT_TRUE(monitor::WriteReport({path, false, 0, "live", false, 0}, &report, &error))
        << "round " << round << ": " << error;
    const std::size_t tab = report.find("live\t");
    // Skips the five characters of "live" and its tab; stol then stops at the next tab, so a row
    // starting with 350 frames gives 350. No row yet means nothing is committed, hence 0.
    const long now = tab == std::string::npos ? 0 : std::stol(report.substr(tab + 5));
    // Equal is allowed, as a round may pass without a new commit.
    EXPECT_GE(now, seen) << "round " << round;
    seen = now;
  }
  ASSERT_TRUE(writer->Flush(10000));
  // Add's result was ignored above; this equality is what shows that none of the 6000 frames was
  // dropped.
  EXPECT_EQ(writer->Committed(), static_cast<std::uint64_t>(written));
}

}
