// The history's minute rows: a report of frames rolled up into minutes gives the figures of
// the same frames read raw (exactly, or within the stated bound where a minute straddles the
// limit), the roll-up goes whole minutes at a time within its budget, failures are kept and
// summed by minute and reason, old rows go, their pages are given back, and a database made
// by the first schema (frames alone) is taken over in place.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "monitor/HistoryMinutes.h"
#include "monitor/HistoryReport.h"
#include "monitor/HistorySchema.h"
#include "monitor/HistoryWriter.h"
#include "tests/dialogs/TempDir.h"

using monitor::FrameRecord;
using monitor::HistoryOptions;
using monitor::HistoryWriter;
using monitor::ReportOptions;
using monitor::ReportRow;

namespace {

constexpr std::int64_t kStart = 1797724800000;  // 2026-12-20T00:00:00.000Z
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kDay = 86400000;
const double kInf = std::numeric_limits<double>::infinity();

struct Frame {
  FrameRecord record;
  int intervalMs;
};

Frame At(const std::string& modem, std::int64_t ms, const char* modulation, double evm,
         int intervalMs) {
  Frame f;
  f.record.modem = modem;
  f.record.timeMs = kStart + ms;
  f.record.model = "PTV-380";
  f.record.modulation = modulation;
  f.record.evmDb = evm;
  if (std::isfinite(evm) && evm > 0) f.record.figures = {{"mer_db", evm + 0.25}};
  f.intervalMs = intervalMs;
  return f;
}

// A fraction in [0, 1) from the generator's own output (the same on every library).
double Unit(std::mt19937& chance) { return static_cast<double>(chance()) / 4294967296.0; }

// Three modems over 30 minutes whose measured frames lie, minute by minute, all below 15 dB
// (12 to 14.5) or all at or above 20 (25 to 30, an ideal frame now and then), so that no
// minute straddles the limits 15 and 20:
//   a  every second; minute 10 misses 20 s (a gap not counted), minutes 15-19 are missing
//      (the modem was not watched); a NONE frame every 17th, a frame of a model without a
//      constellation every 23rd
//   b  every 5 s; a stretch of 16 s between two frames (beyond three intervals) in minute 4
//   c  NONE frames alone (reported with 0 frames)
std::vector<Frame> Fleet() {
  std::mt19937 chance(20261220);
  std::vector<Frame> frames;
  const auto level = [&](bool below) {
    return below ? 12.0 + 2.5 * Unit(chance) : 25.0 + 5.0 * Unit(chance);
  };
  for (std::int64_t s = 0; s < 30 * 60; ++s) {
    const std::int64_t minute = s / 60;
    if (minute >= 15 && minute < 20) continue;
    if (s >= 10 * 60 + 20 && s < 10 * 60 + 40) continue;
    const std::int64_t ms = s * 1000 + static_cast<std::int64_t>(Unit(chance) * 40);
    if (s % 17 == 0) {
      frames.push_back(At("a", ms, "NONE", 3.0, 1000));
    } else if (s % 23 == 0) {
      frames.push_back(At("a", ms, "8QAM", -1.0, 1000));
    } else if (minute % 3 != 0 && s % 41 == 0) {
      frames.push_back(At("a", ms, "QPSK", kInf, 1000));
    } else {
      frames.push_back(At("a", ms, "QPSK", level(minute % 3 == 0), 1000));
    }
  }
  for (std::int64_t s = 0; s < 20 * 60; s += 5) {
    if (s == 4 * 60 + 5 || s == 4 * 60 + 10) continue;  // 4:00 to 4:16 has no frame
    const std::int64_t ms = s == 4 * 60 + 15 ? (s + 1) * 1000 : s * 1000;
    frames.push_back(At("b", ms, "16QAM", level((s / 120) % 2 == 0), 5000));
  }
  for (std::int64_t s = 0; s < 5 * 60; s += 10)
    frames.push_back(At("c", s * 1000, "NONE", 0, 10000));
  return frames;
}

struct Clock {
  std::int64_t nowMs = kStart;
  std::function<std::int64_t()> Get() {
    return [this] { return nowMs; };
  }
};

// Writes the frames with the clock at their end (nothing is old yet).
void Write(const std::string& path, const std::vector<Frame>& frames, HistoryOptions options = {}) {
  std::string error;
  auto writer = HistoryWriter::Open(path, options, &error);
  ASSERT_TRUE(writer) << error;
  for (const Frame& f : frames) ASSERT_TRUE(writer->Add(f.record, f.intervalMs));
  ASSERT_TRUE(writer->Flush(20000)) << writer->LastError();
}

// Opens the history with the clock at `nowMs`, raw rows kept one day, and runs a pass.
void RollUpAt(const std::string& path, std::int64_t nowMs, int retainDays = 0) {
  Clock clock{nowMs};
  HistoryOptions options;
  options.retainRawDays = 1;
  options.retainDays = retainDays;
  options.wallClockMs = clock.Get();
  std::string error;
  auto writer = HistoryWriter::Open(path, options, &error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->Upkeep(20000));
}

std::vector<ReportRow> Rows(const ReportOptions& options) {
  std::vector<ReportRow> rows;
  std::string error;
  EXPECT_TRUE(monitor::ReadReport(options, &rows, &error)) << error;
  return rows;
}

// A number the database gives for a query of one value.
long long Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  long long value = -1;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// The report options the comparisons go through: every modem with and without a limit, from
// a minute on, one modem.
std::vector<std::pair<const char*, ReportOptions>> Options(const std::string& path) {
  return {{"all, no limit", {path, false, 0, "", false, 0.0}},
          {"all, limit 15", {path, false, 0, "", true, 15.0}},
          {"all, limit 20", {path, false, 0, "", true, 20.0}},
          {"since minute 12, limit 15", {path, true, kStart + 12 * kMinute, "", true, 15.0}},
          {"since minute 3, b, limit 20", {path, true, kStart + 3 * kMinute, "b", true, 20.0}}};
}

// The same figures: exact, but for the mean in dB (the minute keeps its mean, not its sum).
void ExpectSameFigures(const std::vector<ReportRow>& raw, const std::vector<ReportRow>& rolled,
                       const char* what) {
  ASSERT_EQ(raw.size(), rolled.size()) << what;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    SCOPED_TRACE(std::string(what) + ", modem " + raw[k].modem);
    EXPECT_EQ(rolled[k].modem, raw[k].modem);
    EXPECT_EQ(rolled[k].frames, raw[k].frames);
    EXPECT_EQ(rolled[k].firstMs, raw[k].firstMs);
    EXPECT_EQ(rolled[k].lastMs, raw[k].lastMs);
    EXPECT_EQ(rolled[k].bestDb, raw[k].bestDb);
    EXPECT_EQ(rolled[k].worstDb, raw[k].worstDb);
    EXPECT_NEAR(rolled[k].meanDb, raw[k].meanDb, 1e-9);
    EXPECT_EQ(rolled[k].minutesBelow, raw[k].minutesBelow);
  }
}

TEST(HistoryMinutes, AReportOfRolledUpFramesGivesTheFiguresOfTheRawOnes) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  Write(path, Fleet());
  std::vector<std::vector<ReportRow>> raw;
  std::vector<std::string> rawText;
  for (const auto& [what, options] : Options(path)) {
    raw.push_back(Rows(options));
    std::string text, error;
    ASSERT_TRUE(monitor::WriteReport(options, &text, &error)) << error;
    rawText.push_back(text);
  }
  ASSERT_EQ(raw[1].size(), 3u);
  EXPECT_GT(raw[1][0].minutesBelow, 0.0);
  EXPECT_EQ(raw[1][2].frames, 0) << "c has no measured frame";

  // Half rolled up (the frames before minute 12), then all of them.
  for (const std::int64_t cut : {12 * kMinute, 40 * kMinute}) {
    RollUpAt(path, kStart + kDay + cut);
    const long long raws =
        Query(path, "SELECT count(*) FROM frames WHERE time_ms < " + std::to_string(kStart + cut));
    EXPECT_EQ(raws, 0) << "every frame before the cut rolled up";
    EXPECT_GT(Query(path, "SELECT count(*) FROM minutes"), 0);
    const auto options = Options(path);
    for (std::size_t k = 0; k < options.size(); ++k) {
      ExpectSameFigures(raw[k], Rows(options[k].second), options[k].first);
      std::string text, error;
      ASSERT_TRUE(monitor::WriteReport(options[k].second, &text, &error)) << error;
      EXPECT_EQ(text, rawText[k]) << options[k].first << ", cut at " << cut / kMinute;
    }
  }
  EXPECT_EQ(Query(path, "SELECT count(*) FROM frames"), 0);
  // The minute rows hold every frame: measured or not.
  EXPECT_EQ(Query(path, "SELECT sum(frames) FROM minutes"), static_cast<long long>(Fleet().size()));
  EXPECT_EQ(Query(path, "SELECT count(*) FROM minutes WHERE modem = 'a'"), 25);
}

// A minute whose frames lie on both sides of the limit counts the share of its time that
// its lowest and highest EVM give; the report is off by at most those minutes' time and the
// gaps on either side of them.
TEST(HistoryMinutes, MinutesAcrossTheLimitAreWithinTheirOwnTime) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  std::mt19937 chance(7);
  std::vector<Frame> frames;
  // A fade each minute, of some frames from 24 dB down to 11 and back, at 1 s.
  for (std::int64_t s = 0; s < 20 * 60; ++s) {
    const double depth = std::abs(static_cast<double>(s % 60) - 30.0) / 30.0;
    frames.push_back(At("s", s * 1000, "QPSK", 11.0 + 13.0 * depth + Unit(chance) * 0.2, 1000));
  }
  Write(path, frames);
  const ReportOptions limit{path, false, 0, "", true, 15.0};
  const std::vector<ReportRow> raw = Rows(limit);
  RollUpAt(path, kStart + kDay + 30 * kMinute);
  const std::vector<ReportRow> rolled = Rows(limit);
  ASSERT_EQ(raw.size(), 1u);
  ASSERT_EQ(rolled.size(), 1u);
  // Every minute straddles 15 dB: its 59 s and the 1 s on each side.
  const double boundMinutes = 20 * (59.0 + 2.0) / 60.0;
  EXPECT_GT(raw[0].minutesBelow, 1.0);
  EXPECT_LE(std::abs(rolled[0].minutesBelow - raw[0].minutesBelow), boundMinutes);
  // Each minute counts the share of its 59 s where 15 dB lies between its lowest and highest
  // EVM (about 4/13: 11 to 24 dB), and of the 1 s joining it to the next, both shares.
  double expectedMs = 0.0, previousShare = -1.0;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* minutes = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT evm_min_db, evm_max_db, covered_ms FROM minutes "
                               "ORDER BY minute_ms",
                               -1, &minutes, nullptr),
            SQLITE_OK);
  int rows = 0;
  while (sqlite3_step(minutes) == SQLITE_ROW) {
    ++rows;
    const double low = sqlite3_column_double(minutes, 0), high = sqlite3_column_double(minutes, 1);
    ASSERT_LT(low, 15.0);
    ASSERT_GE(high, 15.0);
    EXPECT_EQ(sqlite3_column_int64(minutes, 2), 59000);
    const double share = (15.0 - low) / (high - low);
    EXPECT_NEAR(share, 4.0 / 13.0, 0.02);
    expectedMs += 59000 * share + (previousShare < 0 ? 0.0 : 1000 * previousShare * share);
    previousShare = share;
  }
  sqlite3_finalize(minutes);
  sqlite3_close(db);
  EXPECT_EQ(rows, 20);
  EXPECT_NEAR(rolled[0].minutesBelow, expectedMs / 60000.0, 1e-9);
  EXPECT_EQ(rolled[0].frames, raw[0].frames);
  EXPECT_EQ(rolled[0].worstDb, raw[0].worstDb);

  const struct {
    double low, high, limit, share;
  } cases[] = {{10, 20, 15, 0.5}, {10, 20, 25, 1.0},   {10, 20, 10, 0.0},    {10, 10, 10.5, 1.0},
               {10, 10, 10, 0.0}, {10, kInf, 15, 0.0}, {kInf, kInf, 40, 0.0}};
  for (const auto& c : cases) {
    monitor::DbSummary evm;
    evm.Add(c.low);
    evm.Add(c.high);
    EXPECT_DOUBLE_EQ(monitor::ShareBelow(evm, c.limit), c.share)
        << c.low << " to " << c.high << ", limit " << c.limit;
  }
}

// One step of the upkeep rolls up whole minutes within its budget (a minute whole however
// many frames it holds), and steps until done give what one pass gives.
TEST(HistoryMinutes, TheRollUpGoesWholeMinutesWithinItsBudget) {
  TempDir dir;
  std::vector<Frame> frames;
  for (std::int64_t ms = 0; ms < 10 * kMinute; ms += 500) {
    frames.push_back(At("m", ms, "8PSK", 20.0 + static_cast<double>(ms % 7000) / 1000.0, 500));
  }
  const ReportOptions whole{dir.path + "/whole.db", false, 0, "", true, 23.0};
  Write(whole.path, frames);
  RollUpAt(whole.path, kStart + kDay + 20 * kMinute);
  const std::vector<ReportRow> expected = Rows(whole);

  for (const long budget : {50L, 130L, 500L}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    const std::string path = dir.path + "/steps-" + std::to_string(budget) + ".db";
    Write(path, frames);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const monitor::UpkeepCuts cuts = monitor::CutsAt(kStart + kDay + 20 * kMinute, 0, 1);
    ASSERT_TRUE(cuts.rollUp);
    bool finished = false;
    int steps = 0;
    long left = static_cast<long>(frames.size());
    while (!finished && steps < 1000) {
      ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
      long touched = 0;
      ASSERT_EQ(monitor::UpkeepModem(db, "m", cuts, budget, &touched, &finished), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
      ++steps;
      const long nowLeft =
          static_cast<long>(Query(path, "SELECT count(*) FROM frames WHERE modem = 'm'"));
      // A minute holds 120 frames: a step takes whole minutes, at least one (but the last,
      // which may find nothing left).
      EXPECT_EQ((left - nowLeft) % 120, 0) << "step " << steps;
      EXPECT_TRUE(left > nowLeft || finished) << "step " << steps;
      EXPECT_LE(left - nowLeft, std::max(budget, 120L)) << "step " << steps;
      left = nowLeft;
    }
    sqlite3_close(db);
    EXPECT_TRUE(finished);
    EXPECT_EQ(left, 0);
    const std::vector<ReportRow> stepped = Rows({path, false, 0, "", true, 23.0});
    ASSERT_EQ(stepped.size(), 1u);
    EXPECT_EQ(stepped[0].frames, expected[0].frames);
    EXPECT_EQ(stepped[0].minutesBelow, expected[0].minutesBelow);
    EXPECT_NEAR(stepped[0].meanDb, expected[0].meanDb, 1e-12);
  }
}

// Failures are kept as they come, then as counts by minute and reason; retention takes raw
// and minute rows (a minute row once its whole minute is before the cut).
TEST(HistoryMinutes, FailuresAreSummedByMinuteAndOldRowsGo) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  {
    std::string error;
    auto writer = HistoryWriter::Open(path, {}, &error);
    ASSERT_TRUE(writer) << error;
    const struct {
      const char* modem;
      std::int64_t ms;
      const char* reason;
    } failures[] = {{"a", 1000, "refused"},       {"a", 2000, "refused"},
                    {"a", 59999, "timeout"},      {"a", kMinute, "refused"},
                    {"b", 3 * kMinute, "closed"}, {"a", 5 * kMinute, "not_a_frame"}};
    for (const auto& f : failures)
      ASSERT_TRUE(writer->AddFailure(f.modem, kStart + f.ms, f.reason));
    for (std::int64_t s = 0; s < 6 * 60; s += 10) {
      ASSERT_TRUE(writer->Add(At("a", s * 1000, "QPSK", 20, 10000).record, 10000));
    }
    ASSERT_TRUE(writer->Flush(10000));
    EXPECT_EQ(writer->Committed(), 6u + 36u) << "failures are rows of their own";
  }
  EXPECT_EQ(Query(path, "SELECT count(*) FROM failures"), 6);

  // Raw rows before minute 4 rolled up.
  RollUpAt(path, kStart + kDay + 4 * kMinute);
  EXPECT_EQ(Query(path, "SELECT count(*) FROM failures"), 1) << "minute 5's stays raw";
  const struct {
    std::string where;
    long long count;
  } summed[] = {
      {"modem = 'a' AND minute_ms = " + std::to_string(kStart) + " AND reason = 'refused'", 2},
      {"modem = 'a' AND minute_ms = " + std::to_string(kStart) + " AND reason = 'timeout'", 1},
      {"modem = 'a' AND minute_ms = " + std::to_string(kStart + kMinute) +
           " AND reason = 'refused'",
       1},
      {"modem = 'b' AND minute_ms = " + std::to_string(kStart + 3 * kMinute), 1},
      {"1", 5},
  };
  for (const auto& s : summed) {
    EXPECT_EQ(
        Query(path,
              std::string("SELECT coalesce(sum(count), 0) FROM minute_failures WHERE ") + s.where),
        s.count)
        << s.where;
  }
  // Rows before 2 minutes 30 s go: minutes 0 and 1 whole, minute 2 stays.
  RollUpAt(path, kStart + kDay + 150000, 1);
  EXPECT_EQ(Query(path, "SELECT min(minute_ms) FROM minutes"), kStart + 2 * kMinute);
  EXPECT_EQ(Query(path, "SELECT count(*) FROM minute_failures WHERE modem = 'a'"), 0);
  EXPECT_EQ(Query(path, "SELECT count(*) FROM minute_failures WHERE modem = 'b'"), 1);
  // And everything of a day before.
  RollUpAt(path, kStart + 2 * kDay + 10 * kMinute, 1);
  for (const char* table : {"frames", "failures", "minutes", "minute_failures"}) {
    EXPECT_EQ(Query(path, std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
}

// A new database gives back the pages its rolled-up rows held: the file shrinks.
TEST(HistoryMinutes, TheFileShrinksOnceOldFramesAreRolledUp) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  std::vector<Frame> frames;
  for (const char* modem : {"north", "south", "east"}) {
    for (std::int64_t s = 0; s < 4 * 3600; ++s) {
      frames.push_back(At(modem, s * 1000, "QPSK", 20.0 + static_cast<double>(s % 50) / 10, 1000));
    }
  }
  HistoryOptions options;
  options.batchLimit = 20000;
  Write(path, frames, options);
  ASSERT_EQ(Query(path, "PRAGMA auto_vacuum"), 2) << "incremental";
  const long long before = Query(path, "PRAGMA page_count");
  RollUpAt(path, kStart + kDay + 5 * 3600 * 1000LL);
  const long long after = Query(path, "PRAGMA page_count");
  EXPECT_EQ(Query(path, "PRAGMA freelist_count"), 0);
  EXPECT_LT(after * 10, before) << before << " pages, then " << after;
  const auto size = std::filesystem::file_size(path);
  EXPECT_LE(size, static_cast<std::uintmax_t>(after * Query(path, "PRAGMA page_size")))
      << "the file itself is no larger than its pages";
  EXPECT_EQ(Query(path, "SELECT count(*) FROM minutes"), 3 * 4 * 60);
}

// A database of the first schema (frames alone, no auto_vacuum) is taken over in place: its
// frames stay and are rolled up in their turn, the report reads it before and after, and the
// monitor says, once at open, how to make it give pages back.
TEST(HistoryMinutes, ADatabaseOfTheFirstSchemaIsTakenOverInPlace) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  const std::vector<Frame> fleet = Fleet();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE IF NOT EXISTS frames("
                           "modem TEXT NOT NULL, time_ms INTEGER NOT NULL, frame INTEGER, "
                           "model TEXT, modulation TEXT, evm_db REAL, mer_db REAL, "
                           "interval_ms INTEGER);"
                           "CREATE INDEX IF NOT EXISTS frames_modem_time ON frames(modem, time_ms);"
                           "BEGIN",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO frames(modem, time_ms, frame, model, modulation, "
                                 "evm_db, mer_db, interval_ms) VALUES(?,?,?,?,?,?,?,?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    long number = 0;
    for (const Frame& f : fleet) {
      sqlite3_bind_text(insert, 1, f.record.modem.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 2, f.record.timeMs);
      sqlite3_bind_int64(insert, 3, ++number);
      sqlite3_bind_text(insert, 4, f.record.model.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, f.record.modulation.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 6, f.record.evmDb);
      if (f.record.figures.empty()) {
        sqlite3_bind_null(insert, 7);
      } else {
        sqlite3_bind_double(insert, 7, f.record.figures[0].second);
      }
      sqlite3_bind_int(insert, 8, f.intervalMs);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const auto options = Options(path);
  std::vector<std::vector<ReportRow>> before;
  for (const auto& [what, o] : options) before.push_back(Rows(o));
  ASSERT_EQ(before[0].size(), 3u) << "the report reads a database without minute rows";

  Clock clock{kStart + kDay + 12 * kMinute};
  HistoryOptions take;
  take.retainRawDays = 1;
  take.wallClockMs = clock.Get();
  std::vector<std::string> lines;
  take.onStateLine = [&](const std::string& line) { lines.push_back(line); };
  {
    std::string error;
    auto writer = HistoryWriter::Open(path, take, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->Upkeep(20000));
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(path + ": the database keeps the pages of deleted rows"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("sqlite3 " + path + " 'PRAGMA auto_vacuum=INCREMENTAL; VACUUM;'"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(Query(path, "PRAGMA user_version"), monitor::kHistorySchemaVersion);
  EXPECT_EQ(Query(path, "PRAGMA auto_vacuum"), 0) << "left as it was made";
  EXPECT_EQ(Query(path, "SELECT count(*) FROM frames WHERE time_ms < " +
                            std::to_string(kStart + 12 * kMinute)),
            0);
  EXPECT_GT(Query(path, "SELECT count(*) FROM minutes"), 0);
  for (std::size_t k = 0; k < options.size(); ++k) {
    ExpectSameFigures(before[k], Rows(options[k].second), options[k].first);
  }
  // It takes frames and failures as a new one does.
  {
    std::string error;
    auto writer = HistoryWriter::Open(path, take, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->Add(At("a", 40 * kMinute, "QPSK", 26, 1000).record, 1000));
    ASSERT_TRUE(writer->AddFailure("a", kStart + 41 * kMinute, "refused"));
    ASSERT_TRUE(writer->Flush(10000)) << writer->LastError();
  }
  EXPECT_EQ(Query(path, "SELECT count(*) FROM failures"), 1);

  // What the switch by hand does: the database gives pages back from then on, nothing lost.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "PRAGMA auto_vacuum=INCREMENTAL; VACUUM;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(Query(path, "PRAGMA auto_vacuum"), 2);
  lines.clear();
  clock.nowMs = kStart + kDay + 50 * kMinute;
  {
    std::string error;
    auto writer = HistoryWriter::Open(path, take, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->Upkeep(20000));
  }
  EXPECT_TRUE(lines.empty()) << lines[0];
  EXPECT_EQ(Query(path, "SELECT count(*) FROM frames"), 0);
  EXPECT_EQ(Query(path, "SELECT sum(frames) FROM minutes"),
            static_cast<long long>(fleet.size()) + 1);
  EXPECT_EQ(Query(path, "SELECT sum(count) FROM minute_failures"), 1);
  EXPECT_EQ(Query(path, "PRAGMA freelist_count"), 0);
}

// A database of a later schema is refused rather than written in a form this one does not
// know.
TEST(HistoryMinutes, ADatabaseOfALaterSchemaIsRefused) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  Write(path, {});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string error;
  EXPECT_FALSE(HistoryWriter::Open(path, {}, &error));
  EXPECT_EQ(error, path +
                       ": made by a newer savro-monitor (schema 7; this one knows schema 1 and "
                       "before)");
}

}
