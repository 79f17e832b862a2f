// Standard error's two forms: the plain lines exactly as given (and nothing for an event that
// has none), or one structured line an event, logfmt or JSON, with its time, level and fields
// escaped so that every value reads back, and only the events at the chosen level or above.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "monitor/Log.h"
#include "tests/monitor/Captured.h"

using monitor::LogFormat;
using monitor::Logger;
using monitor::LogLevel;

namespace {

// Writes events through a logger into a captured file and compares what landed there. A logger
// starts in the plain form, and Structure switches it to logfmt or JSON with a minimum level, so
// the tests call it before they log. Where whole lines are compared the clock is fixed to this
// time; elsewhere a regular expression accepts the real one. The remaining tests cover the parsing
// of option names and the level given to each of the history's messages.
constexpr std::int64_t kTime = 1797847200000;  // 2026-12-21T10:00:00.000Z

TEST(Log, PlainWritesTheGivenLinesAndNothingElse) {
  Captured err;
  Logger log(err.file);
  EXPECT_FALSE(log.Structured());
  // Enabled answers for structured events only: it is false here even for an error, yet the plain
  // lines below are written, the debug one included.
  EXPECT_FALSE(log.Enabled(LogLevel::kError));
  log.Log(LogLevel::kWarn, "north: Unable to Connect to the ftp server.\nnorth: reason: x\n",
          "Unable to Connect to the ftp server.", {{"modem", "north"}});
  // The plain text is empty, so nothing is written; the message and the fields count only in the
  // structured forms.
  log.Log(LogLevel::kInfo, "", "modem up", {{"modem", "north"}});
  log.Log(LogLevel::kDebug, "savro-monitor: listening on 127.0.0.1:9810\n", "listening");
  EXPECT_EQ(err.Text(),
            "north: Unable to Connect to the ftp server.\nnorth: reason: x\n"
            "savro-monitor: listening on 127.0.0.1:9810\n");
}

TEST(Log, LogfmtLinesHaveTheTimeLevelAndFieldsQuotedWhereNeeded) {
  Captured err;
  Logger log(err.file);
  log.Structure(LogLevel::kInfo, LogFormat::kLogfmt);
  log.SetClock([] { return kTime; });
  log.Log(LogLevel::kWarn, "plain lines are not written", "Unable to Connect to the ftp server.",
          {{"modem", "north"}, {"reason", "refused"}, {"detail", "connection refused"}});
  log.Log(LogLevel::kInfo, "", "listening", {{"address", "127.0.0.1:9810"}});
  log.Log(LogLevel::kError, "", "odd",
          {{"empty", ""},
           {"equals", "a=b"},
           {"quote", "say \"hi\""},
           {"lines", "a\nb\tc\\"},
           {"control", "\x01"},
           {"utf8", "\xC3\xBC"}});
  EXPECT_EQ(err.Text(),
            "ts=2026-12-21T10:00:00.000Z level=warn msg=\"Unable to Connect to the ftp server.\" "
            "modem=north reason=refused detail=\"connection refused\"\n"
            "ts=2026-12-21T10:00:00.000Z level=info msg=listening address=127.0.0.1:9810\n"
            "ts=2026-12-21T10:00:00.000Z level=error msg=odd empty=\"\" equals=\"a=b\" "
            "quote=\"say \\\"hi\\\"\" lines=\"a\\nb\\tc\\\\\" control=\"\\u0001\" utf8=\xC3\xBC\n");
}

TEST(Log, JsonLinesAreOneObjectEach) {
  Captured err;
  Logger log(err.file);
  log.Structure(LogLevel::kDebug, LogFormat::kJson);
  log.SetClock([] { return kTime; });
  // Field values are strings in JSON too, so the number 29.7435 is written between quotes.
  log.Log(LogLevel::kDebug, "", "frame", {{"modem", "so\"uth"}, {"evm_db", "29.7435"}});
  EXPECT_EQ(err.Text(),
            "{\"ts\":\"2026-12-21T10:00:00.000Z\",\"level\":\"debug\",\"msg\":\"frame\","
            "\"modem\":\"so\\\"uth\",\"evm_db\":\"29.7435\"}\n");
}

TEST(Log, OnlyEventsAtTheLevelOrAboveAreWritten) {
  const LogLevel levels[] = {LogLevel::kDebug, LogLevel::kInfo, LogLevel::kWarn, LogLevel::kError};
  for (const LogLevel minimum : levels) {
    Captured err;
    Logger log(err.file);
    log.Structure(minimum, LogFormat::kLogfmt);
    for (const LogLevel level : levels) {
      EXPECT_EQ(log.Enabled(level), level >= minimum);
      // The message is the level's own name, so the \1 in the pattern below can demand that each
      // line's level and message agree.
      log.Log(level, "", monitor::LogLevelName(level));
    }
    std::istringstream lines(err.Text());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_TRUE(std::regex_match(
          line, std::regex(R"(ts=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=(\w+) msg=\1)")))
          << line;
    }
    // This relies on the levels being numbered from 0 in rising order: with debug (0) as the
    // minimum all 4 lines come out, with error (3) only 1.
    EXPECT_EQ(count, 4 - static_cast<int>(minimum)) << monitor::LogLevelName(minimum);
  }
}

TEST(Log, LevelsAndFormatsAreNamedAsTheOptionsTakeThem) {
  const struct {
    const char* text;
    bool ok;
    LogLevel level;
  } levels[] = {{"debug", true, LogLevel::kDebug},   {"info", true, LogLevel::kInfo},
                {"warn", true, LogLevel::kWarn},     {"error", true, LogLevel::kError},
                {"warning", false, LogLevel::kInfo}, {"INFO", false, LogLevel::kInfo},
                {"", false, LogLevel::kInfo}};
  for (const auto& c : levels) {
    // Starts at info so that a refused text can be seen to leave it there. Names match in lower
    // case only, and "warning" is no synonym of "warn".
    LogLevel level = LogLevel::kInfo;
    EXPECT_EQ(monitor::ParseLogLevel(c.text, &level), c.ok) << c.text;
    EXPECT_EQ(level, c.level) << c.text;
    if (c.ok) {
      EXPECT_STREQ(monitor::LogLevelName(level), c.text);
    }
  }
  LogFormat format = LogFormat::kPlain;
  EXPECT_TRUE(monitor::ParseLogFormat("logfmt", &format));
  EXPECT_EQ(format, LogFormat::kLogfmt);
  EXPECT_TRUE(monitor::ParseLogFormat("json", &format));
  EXPECT_EQ(format, LogFormat::kJson);
  EXPECT_FALSE(monitor::ParseLogFormat("text", &format));
  // The plain form has no name to ask for; it is what a logger has until Structure is called.
  EXPECT_FALSE(monitor::ParseLogFormat("plain", &format));
}

// The history's state lines, as its writer words them, each at its level.
TEST(Log, TheHistorysStateLinesHaveTheirLevels) {
  // The level is found from the wording alone, so a change to one of the writer's messages has to
  // be matched in HistoryLineLevel and here. Single words do not settle it: "12 frames were
  // dropped" is info because the queue has room again, while "the oldest frames are dropped" is an
  // error because the loss goes on.
  const struct {
    const char* line;
    LogLevel level;
  } cases[] = {
      {"h.db: cannot write: disk I/O error; frames wait in memory (up to 64 MiB) and are "
       "written when the database takes them",
       LogLevel::kWarn},
      {"h.db: writing again; no frame was lost", LogLevel::kInfo},
      {"h.db: the queue has room again; 12 frames were dropped", LogLevel::kInfo},
      {"h.db: the queue is full (64 MiB): the oldest frames are dropped", LogLevel::kError},
      {"h.db: the database is damaged (malformed): no frame is written to it any more",
       LogLevel::kError},
      {"h.db: 40 frames not written when the history was closed: database is locked",
       LogLevel::kError},
      {"h.db: the database keeps the pages of deleted rows for its own later rows and never "
       "shrinks (made without incremental vacuum); to switch it, stop the monitor and run "
       "once: sqlite3 h.db 'PRAGMA auto_vacuum=INCREMENTAL; VACUUM;'",
       LogLevel::kInfo},
      {"h.db: cannot roll up or delete old rows: disk I/O error; tried again later (the frames "
       "are written as before)",
       LogLevel::kWarn},
  };
  for (const auto& c : cases) EXPECT_EQ(monitor::HistoryLineLevel(c.line), c.level) << c.line;
}

// Lines from several threads at once never mix.
TEST(Log, LinesFromManyThreadsStayWhole) {
  Captured err;
  Logger log(err.file);
  log.Structure(LogLevel::kInfo, LogFormat::kLogfmt);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, since the loop changes it while the threads run. The 200 added
    // letters make each line long, so that a write split in parts would have more chance to show.
    threads.emplace_back([&log, t] {
      const std::string name = "thread-" + std::to_string(t) + std::string(200, 'x');
      for (int k = 0; k < 500; ++k) log.Log(LogLevel::kInfo, "", "line", {{"who", name}});
    });
  }
  // The joins come before the text is read, so all lines are complete by then and no thread is
  // left running if an assertion below ends the test.
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(err.Text());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(
        std::regex_match(line, std::regex(R"(ts=\S+ level=info msg=line who=thread-\dx{200})")))
        << line;
  }
  // 4 threads of 500 lines each; a lost line would pass the pattern above but not this count.
  EXPECT_EQ(count, 2000);
}

}  // namespace
