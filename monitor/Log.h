#pragma once
// What savro-monitor tells on standard error, in one of two forms.
//
// Plain (the default): each event's own lines, exactly as the program has always written
// them ("north: Unable to Connect to the ftp server.", "north: reason: ...", "savro-monitor:
// listening on ..."); an event without plain lines (a modem that came up, a frame) writes
// nothing.
//
// Structured (--log.format, or --log.level alone): one line an event, with its time, its
// level and its fields, every event at or above the level given; logfmt
//   ts=2026-12-21T10:00:00.000Z level=warn msg="Unable to Connect to the ftp server." modem=north
// or a JSON object a line
//   {"ts":"2026-12-21T10:00:00.000Z","level":"warn","msg":"...","modem":"north"}
// A logfmt value is quoted when it holds a space, '=', '"', a control character or nothing,
// with '"' and '\' escaped and control characters written \n, \t or \u00XX; JSON strings are
// escaped the same way.
//
// Levels: debug (a line a frame), info (starts, ends, a modem up or down, a reload that took,
// the history writing again), warn (a modem's failure, a modem whose model changed, the
// history's trouble), error (what ends the run or loses data, a reload refused). Safe from
// any thread: a line is written whole.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace monitor {

enum class LogLevel { kDebug, kInfo, kWarn, kError };
enum class LogFormat { kPlain, kLogfmt, kJson };

// "debug", "info", "warn", "error"; false for anything else.
bool ParseLogLevel(std::string_view text, LogLevel* out);
// "logfmt", "json"; false for anything else.
bool ParseLogFormat(std::string_view text, LogFormat* out);
const char* LogLevelName(LogLevel level);

// The level of one of the history writer's state lines: writing again (or room in its queue
// again) and the hint on how to switch an older database to give pages back are info; frames
// lost (a full queue, frames left at the end) or a damaged database are errors; the rest (it
// cannot write, or cannot roll up or delete old rows, for now) is a warning.
LogLevel HistoryLineLevel(std::string_view line);

struct LogField {
  std::string_view key;
  std::string_view value;
};

class Logger {
 public:
  // Plain, to `out`.
  explicit Logger(std::FILE* out = stderr);

  // Structured from now on, at `level` and above. Before any thread logs.
  void Structure(LogLevel level, LogFormat format);
  bool Structured() const { return format != LogFormat::kPlain; }
  // Whether an event at `level` writes anything in the structured form.
  bool Enabled(LogLevel level) const { return Structured() && level >= minimum; }
  // The clock of the lines' times (milliseconds since the epoch); the system's if not set.
  void SetClock(std::function<std::int64_t()> wallClockMs);

  // One event: `plain` (whole lines, each with its line break; "" for none) in the plain
  // form, `msg` with `fields` in the structured form.
  void Log(LogLevel level, std::string_view plain, std::string_view msg,
           std::initializer_list<LogField> fields = {});

  // The structured line of an event, without its line break.
  std::string Line(LogLevel level, std::string_view msg,
                   std::initializer_list<LogField> fields) const;

 private:
  std::FILE* out;
  LogLevel minimum = LogLevel::kInfo;
  LogFormat format = LogFormat::kPlain;
  std::function<std::int64_t()> clock;
  std::mutex lock;
};

}  // namespace monitor
