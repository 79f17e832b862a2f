/*
 * Writes each event either as the caller's plain lines, untouched, or as one structured line that
 * Line builds from the time, the level, the message and the fields. Logfmt and Json append one
 * field each and share Escape. Structure and SetClock change members without taking the lock,
 * which is why they belong before the first thread that logs.
 */
#include "monitor/Log.h"

#include "monitor/TimeText.h"

namespace monitor {

namespace {

// Indexed by the value of LogLevel, so the order must be that of the enum; ParseLogLevel turns an
// index back into a level.
constexpr const char* kLevelNames[] = {"debug", "info", "warn", "error"};

// Appends `text` with '"' and '\' escaped and control characters written \n, \r, \t or
// \u00XX, as both forms write their quoted values.
void Escape(std::string* out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character in the test below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c == '\t') {
      out->append("\\t");
    } else if (byte < 0x20 || byte == 0x7f) {
      out->append("\\u00");
      out->push_back(kHex[byte >> 4]);
      out->push_back(kHex[byte & 15]);
    } else {
      out->push_back(c);
    }
  }
}

// A backslash alone doesn't call for quotes, and an unquoted value is not escaped: a\b is written
// as it is.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return true;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '=' || c == '"' || byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

void Logfmt(std::string* out, std::string_view key, std::string_view value) {
  if (!out->empty()) out->push_back(' ');
  out->append(key);
  out->push_back('=');
  if (!NeedsQuotes(value)) {
    out->append(value);
    return;
  }
  out->push_back('"');
  Escape(out, value);
  out->push_back('"');
}

// An empty `out` marks the first field, which opens the object; the closing brace is left to Line.
// Values are always written as strings, numbers included.
void Json(std::string* out, std::string_view key, std::string_view value) {
  out->push_back(out->empty() ? '{' : ',');
  out->push_back('"');
  Escape(out, key);
  out->append("\":\"");
  Escape(out, value);
  out->push_back('"');
}

}  // namespace

bool ParseLogLevel(std::string_view text, LogLevel* out) {
  for (int k = 0; k < 4; ++k) {
    if (text == kLevelNames[k]) {
      *out = static_cast<LogLevel>(k);
      return true;
    }
  }
  return false;
}

bool ParseLogFormat(std::string_view text, LogFormat* out) {
  if (text == "logfmt") {
    *out = LogFormat::kLogfmt;
  } else if (text == "json") {
    *out = LogFormat::kJson;
  } else {
    return false;
  }
  return true;
}

// Goes by the wording of the line, so a changed message falls through to a warning unless its
// phrase is changed here too.
LogLevel HistoryLineLevel(std::string_view line) {
  const auto says = [line](std::string_view words) {
    return line.find(words) != std::string_view::npos;
  };
  if (says(": writing again;") || says(": the queue has room again;") ||
      says(": the database keeps the pages of deleted rows")) {
    return LogLevel::kInfo;
  }
  if (says(": the database is damaged") || says(": the queue is full") ||
      says(" frames not written when the history was closed")) {
    return LogLevel::kError;
  }
  return LogLevel::kWarn;
}

const char* LogLevelName(LogLevel level) { return kLevelNames[static_cast<int>(level)]; }

Logger::Logger(std::FILE* out) : out(out), clock(WallClockMs) {}

void Logger::Structure(LogLevel level, LogFormat form) {
  minimum = level;
  format = form;
}

void Logger::SetClock(std::function<std::int64_t()> wallClockMs) { clock = std::move(wallClockMs); }

std::string Logger::Line(LogLevel level, std::string_view msg,
                         std::initializer_list<LogField> fields) const {
  std::string line;
  const auto add = format == LogFormat::kJson ? &Json : &Logfmt;
  add(&line, "ts", FormatUtcMs(clock()));
  add(&line, "level", LogLevelName(level));
  add(&line, "msg", msg);
  for (const LogField& field : fields) add(&line, field.key, field.value);
  if (format == LogFormat::kJson) line.push_back('}');
  return line;
}

void Logger::Log(LogLevel level, std::string_view plain, std::string_view msg,
                 std::initializer_list<LogField> fields) {
  std::string text;
  if (!Structured()) {
    // The plain form doesn't look at the level: an event is written whenever it has plain text.
    if (plain.empty()) return;
    text = plain;
  } else {
    if (level < minimum) return;
    text = Line(level, msg, fields);
    text.push_back('\n');
  }
  // The text is complete before the lock is taken, so only the write and the flush are serialized.
  // As the clock is read earlier, lines from two threads can come out slightly out of time order.
  const std::lock_guard<std::mutex> hold(lock);
  (void)std::fwrite(text.data(), 1, text.size(), out);
  (void)std::fflush(out);
}

}  // namespace monitor
