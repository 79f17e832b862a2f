/*
 * Turns one FrameRecord into a line of tab-separated text or a JSON object, returned without a
 * line break. TsvHeader and TsvLine test the same LineColumns flags in the same order, so a column
 * added to one has to be added to the other. JsonLine takes no flags: what it leaves out depends
 * on the record alone.
 */
#include "monitor/LineFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "monitor/TimeText.h"
#include "monitor/Utf8Text.h"
#include "tools/ToolCli.h"

namespace monitor {

namespace {

// Puts `value` in as it stands, so it must already be JSON (from JsonString, JsonNumber or
// to_string). The leading comma means that a first field must already be there.
void AddField(std::string* json, const char* key, const std::string& value) {
  *json += ",\"";
  *json += key;
  *json += "\":";
  *json += value;
}

}  // namespace

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char text[64];
  // Tries more significant digits until the text reads back as the same double: 0.5 stops at one
  // digit, 28.125 at five. 17 digits are enough for any double, so the last try always holds.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, at);
      if (length == 0) {
        out += "\\ufffd";
        ++at;
      } else {
        out.append(text, at, length);
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string TsvHeader(const LineColumns& columns) {
  std::string line;
  if (columns.time) line += "time\t";
  if (columns.modem) line += "modem\t";
  line += "frame\tmodel\tmodulation\tevm";
  if (columns.stats) line += "\tmin\tmax\tmean";
  return line;
}

std::string TsvLine(const FrameRecord& r, const LineColumns& columns) {
  std::string line;
  if (columns.time) line += FormatUtcMs(r.timeMs) + "\t";
  if (columns.modem) line += r.modem + "\t";
  line += std::to_string(r.frame) + "\t" + r.model + "\t" + r.modulation + "\t" +
          (r.modulation == "NONE" ? std::string("-") : cli::Fixed4(r.evmDb));
  if (columns.stats && r.haveStats) {
    line += "\t" + cli::Fixed4(r.evmMinDb) + "\t" + cli::Fixed4(r.evmMaxDb) + "\t" +
            cli::Fixed4(r.evmMeanDb);
  }
  return line;
}

std::string JsonLine(const FrameRecord& r) {
  std::string json = "{\"time\":" + JsonString(FormatUtcMs(r.timeMs));
  AddField(&json, "modem", JsonString(r.modem));
  AddField(&json, "frame", std::to_string(r.frame));
  AddField(&json, "model", JsonString(r.model));
  AddField(&json, "modulation", JsonString(r.modulation));
  AddField(&json, "evm_db", r.modulation == "NONE" ? "null" : JsonNumber(r.evmDb));
  if (r.haveStats) {
    AddField(&json, "evm_min_db", JsonNumber(r.evmMinDb));
    AddField(&json, "evm_max_db", JsonNumber(r.evmMaxDb));
    AddField(&json, "evm_mean_db", JsonNumber(r.evmMeanDb));
  }
  // These names come from the record, not from literals as the keys above do, so they are escaped
  // too.
  for (const auto& [name, value] : r.figures) {
    json += "," + JsonString(name) + ":" + JsonNumber(value);
  }
  return json + "}";
}

}
