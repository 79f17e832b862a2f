/*
 * Writes metrics in the Prometheus text format straight into a caller's string. The string is kept
 * larger than its content and a write position marks the real end: Room makes space, the writing
 * methods fill it and move the position, and Finish cuts the rest off, so the string is not to be
 * read before Finish. Families turns the client library's collected metrics into the same calls a
 * caller can make directly.
 */
#include "monitor/Exposition.h"

#include <prometheus/metric_family.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace monitor {

namespace {

// Appends text with backslash and line feed escaped, and the double quote too in a label value.
void Escaped(std::string* out, std::string_view text, bool quote) {
  // Help text passes quote as false and keeps its double quotes as they are; a label value a"b
  // becomes a\"b.
  for (const char c : text) {
    if (c == '\\') {
      out->append("\\\\");
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '"' && quote) {
      out->append("\\\"");
    } else {
      out->push_back(c);
    }
  }
}

const char* TypeName(prometheus::MetricType type) {
  switch (type) {
    case prometheus::MetricType::Counter:
      return "counter";
    case prometheus::MetricType::Gauge:
      return "gauge";
    case prometheus::MetricType::Histogram:
      return "histogram";
    default:
      return "untyped";
  }
}

}  // namespace

// Labels are built without their braces, as in modem="a",band="3", so that Histogram can add its
// le label to the same text. The value is escaped here; the name is written as given.
void ExpositionWriter::AddLabel(std::string* labels, std::string_view name,
                                std::string_view value) {
  if (!labels->empty()) labels->push_back(',');
  labels->append(name);
  labels->append("=\"");
  Escaped(labels, value, true);
  labels->push_back('"');
}

std::string ExpositionWriter::LabelText(std::string_view name, std::string_view value) {
  std::string labels;
  AddLabel(&labels, name, value);
  return labels;
}

// With over set, writing starts at 0 and reuses the string's present size, which saves growing it
// again; old text beyond the position stays there until Finish.
ExpositionWriter::ExpositionWriter(std::string* out, bool over)
    : out(out), at(over ? 0 : out->size()) {}

void ExpositionWriter::Finish() {
  if (out != nullptr && out->size() != at) out->resize(at);
}

// The pointer holds until the next call, since a resize may move the text. The position is not
// moved: the caller adds what it really wrote. With 100 bytes all used and 20 wanted, the string
// grows to 4216, the larger of 200 and 100 + 20 + 4096.
char* ExpositionWriter::Room(std::size_t bytes) {
  if (at + bytes > out->size()) out->resize(std::max(out->size() * 2, at + bytes + 4096));
  return out->data() + at;
}

void ExpositionWriter::Put(std::string_view text) {
  if (text.empty()) return;  // an empty view may have no data at all
  std::memcpy(Room(text.size()), text.data(), text.size());
  at += text.size();
}

void ExpositionWriter::Family(std::string_view name, std::string_view help, std::string_view type) {
  std::string escaped;
  Escaped(&escaped, help, false);
  Put("# HELP ");
  Put(name);
  Put(' ');
  Put(escaped);
  Put("\n# TYPE ");
  Put(name);
  Put(' ');
  Put(type);
  Put('\n');
}

void ExpositionWriter::Name(std::string_view name, std::string_view suffix,
                            std::string_view labels) {
  // The 3 are the two braces and the space before the value. Asking once for the whole keeps the
  // raw pointer valid throughout the copies below.
  char* to = Room(name.size() + suffix.size() + labels.size() + 3);
  std::memcpy(to, name.data(), name.size());
  to += name.size();
  if (!suffix.empty()) {
    std::memcpy(to, suffix.data(), suffix.size());
    to += suffix.size();
  }
  if (!labels.empty()) {
    *to++ = '{';
    std::memcpy(to, labels.data(), labels.size());
    to += labels.size();
    *to++ = '}';
  }
  *to++ = ' ';
  at = static_cast<std::size_t>(to - out->data());
}

void ExpositionWriter::Value(double value) {
  // to_chars would write nan and inf, while the format spells them NaN, +Inf and -Inf.
  if (std::isnan(value)) {
    Put("NaN");
  } else if (std::isinf(value)) {
    Put(value > 0 ? "+Inf" : "-Inf");
  } else {
    constexpr std::size_t kLongest = 32;
    char* to = Room(kLongest);
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // such as 0.1, and 32 bytes hold the longest of them.
    at = static_cast<std::size_t>(std::to_chars(to, to + kLongest, value).ptr - out->data());
  }
}

void ExpositionWriter::Value(std::uint64_t value) {
  // The largest value has 20 digits, so 24 bytes are enough.
  constexpr std::size_t kLongest = 24;
  char* to = Room(kLongest);
  at = static_cast<std::size_t>(std::to_chars(to, to + kLongest, value).ptr - out->data());
}

void ExpositionWriter::Sample(std::string_view name, std::string_view labels, double value) {
  Name(name, "", labels);
  Value(value);
  Put('\n');
}

// Integers have their own overload because a double would lose exact counts above 2^53.
void ExpositionWriter::Sample(std::string_view name, std::string_view labels, std::uint64_t value) {
  Name(name, "", labels);
  Value(value);
  Put('\n');
}

// counts holds one number per bucket, not running totals, and must have bounds.size() + 1 entries,
// the last for values above every bound.
void ExpositionWriter::Histogram(std::string_view name, std::string_view labels,
                                 const std::vector<double>& bounds, const std::uint64_t* counts,
                                 double sum) {
  std::uint64_t below = 0;
  for (std::size_t k = 0; k <= bounds.size(); ++k) {
    // Bounds 1 and 5 with counts 2, 3 and 1 come out as 2 for le="1", 5 for le="5" and 6 for
    // le="+Inf".
    below += counts[k];
    Put(name);
    Put("_bucket{");
    if (!labels.empty()) {
      Put(labels);
      Put(',');
    }
    Put("le=\"");
    if (k < bounds.size()) {
      Value(bounds[k]);
    } else {
      Put("+Inf");
    }
    Put("\"} ");
    Value(below);
    Put('\n');
  }
  Name(name, "_sum", labels);
  Value(sum);
  Put('\n');
  Name(name, "_count", labels);
  // After the loop the running total covers all buckets, so _count equals the +Inf bucket as the
  // format requires.
  Value(below);
  Put('\n');
}

void ExpositionWriter::Families(const std::vector<prometheus::MetricFamily>& families) {
  std::string labels;
  std::vector<double> bounds;
  std::vector<std::uint64_t> counts;
  for (const prometheus::MetricFamily& family : families) {
    Family(family.name, family.help, TypeName(family.type));
    for (const prometheus::ClientMetric& metric : family.metric) {
      // Cleared rather than made anew, so the memory is reused from one metric to the next.
      labels.clear();
      for (const auto& label : metric.label) AddLabel(&labels, label.name, label.value);
      switch (family.type) {
        case prometheus::MetricType::Counter:
          Sample(family.name, labels, metric.counter.value);
          break;
        case prometheus::MetricType::Gauge:
          Sample(family.name, labels, metric.gauge.value);
          break;
        case prometheus::MetricType::Histogram: {
          // The library's buckets are cumulative and end with +Inf.
          bounds.clear();
          counts.clear();
          std::uint64_t before = 0;
          for (const auto& bucket : metric.histogram.bucket) {
            if (!std::isinf(bucket.upper_bound)) bounds.push_back(bucket.upper_bound);
            // Turns running totals back into single counts, as Histogram adds them up again: 2, 5
            // and 6 become 2, 3 and 1.
            counts.push_back(bucket.cumulative_count - before);
            before = bucket.cumulative_count;
          }
          // Without a +Inf bucket, or with no buckets at all, counts would be one short and
          // Histogram would read past its end.
          if (counts.size() == bounds.size()) counts.push_back(0);
          Histogram(family.name, labels, bounds, counts.data(), metric.histogram.sample_sum);
          break;
        }
        default:
          Sample(family.name, labels, metric.untyped.value);
          break;
      }
    }
  }
}

}  // namespace monitor
