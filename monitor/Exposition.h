#pragma once
// Writes the Prometheus text exposition format (version 0.0.4) straight into one string: a
// family's "# HELP" and "# TYPE" lines, then its samples, each "name{labels} value". Values
// are written in the shortest form that reads back to the same double (std::to_chars), whole
// counts as integers, infinities as +Inf and -Inf, NaN as NaN. The text is copied into the
// string's room at a cursor, which grows only when it must, so a scrape costs little more
// than the bytes it writes.
//
//   # HELP savro_modem_up 1 while the modem is connected and answering, else 0
//   # TYPE savro_modem_up gauge
//   savro_modem_up{modem="north"} 1
//
// Label values are escaped as the format asks (backslash, double quote, line feed); so is
// help text (backslash, line feed). Labels are given already written ("modem=\"north\""),
// with LabelText, so that a series that is written at every scrape keeps its labels ready.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prometheus {
struct MetricFamily;
}

namespace monitor {

class ExpositionWriter {
 public:
  // Writes after what *out holds, or over it from the start (`over`: the string's size then
  // only its room, kept from one scrape to the next). *out holds exactly what was written
  // once Finish() or the destructor has run.
  explicit ExpositionWriter(std::string* out, bool over = false);
  ~ExpositionWriter() { Finish(); }
  ExpositionWriter(ExpositionWriter&& other) noexcept : out(other.out), at(other.at) {
    other.out = nullptr;
  }
  ExpositionWriter(const ExpositionWriter&) = delete;
  ExpositionWriter& operator=(const ExpositionWriter&) = delete;
  ExpositionWriter& operator=(ExpositionWriter&&) = delete;

  void Finish();

  // "# HELP name help" and "# TYPE name type" (counter, gauge, histogram, ...).
  void Family(std::string_view name, std::string_view help, std::string_view type);
  // "name{labels} value", or "name value" when labels is empty.
  void Sample(std::string_view name, std::string_view labels, double value);
  void Sample(std::string_view name, std::string_view labels, std::uint64_t value);
  // A histogram's samples: name_bucket{labels,le="bound"} for each bound and +Inf (counts
  // cumulative), name_sum and name_count. `counts` holds one count a bound and a last one
  // beyond them all, each of its own bucket only.
  void Histogram(std::string_view name, std::string_view labels, const std::vector<double>& bounds,
                 const std::uint64_t* counts, double sum);
  // Text already in the format (samples written by another writer), as it is.
  void Raw(std::string_view text) { Put(text); }
  // Every family of a prometheus-cpp registry's Collect(): counters, gauges and histograms
  // (what the monitor registers); any other type as untyped values.
  void Families(const std::vector<prometheus::MetricFamily>& families);

  // `name="value"` with the value escaped, appended to *labels (after a comma if it holds
  // some already).
  static void AddLabel(std::string* labels, std::string_view name, std::string_view value);
  static std::string LabelText(std::string_view name, std::string_view value);

 private:
  // Room for `bytes` more at the cursor: the string grows (doubling) only when it must.
  char* Room(std::size_t bytes);
  void Put(std::string_view text);
  void Put(char c) { *Room(1) = c, ++at; }
  void Name(std::string_view name, std::string_view suffix, std::string_view labels);
  void Value(double value);
  void Value(std::uint64_t value);

  std::string* out;
  std::size_t at;  // where the next byte goes
};

}  // namespace monitor
