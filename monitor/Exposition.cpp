#include "monitor/Exposition.h"

#include <prometheus/metric_family.h>

#include <charconv>
#include <cmath>

namespace monitor {

namespace {

// Appends text with backslash and line feed escaped, and the double quote too in a label value.
void Escaped(std::string* out, std::string_view text, bool quote) {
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

void ExpositionWriter::Family(std::string_view name, std::string_view help, std::string_view type) {
  out->append("# HELP ");
  out->append(name);
  out->push_back(' ');
  Escaped(out, help, false);
  out->append("\n# TYPE ");
  out->append(name);
  out->push_back(' ');
  out->append(type);
  out->push_back('\n');
}

void ExpositionWriter::Name(std::string_view name, std::string_view suffix,
                            std::string_view labels) {
  out->append(name);
  out->append(suffix);
  if (!labels.empty()) {
    out->push_back('{');
    out->append(labels);
    out->push_back('}');
  }
  out->push_back(' ');
}

void ExpositionWriter::Value(double value) {
  if (std::isnan(value)) {
    out->append("NaN");
  } else if (std::isinf(value)) {
    out->append(value > 0 ? "+Inf" : "-Inf");
  } else {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    out->append(text, written.ptr);
  }
}

void ExpositionWriter::Value(std::uint64_t value) {
  char text[24];
  const auto written = std::to_chars(text, text + sizeof text, value);
  out->append(text, written.ptr);
}

void ExpositionWriter::Sample(std::string_view name, std::string_view labels, double value) {
  Name(name, "", labels);
  Value(value);
  out->push_back('\n');
}

void ExpositionWriter::Sample(std::string_view name, std::string_view labels, std::uint64_t value) {
  Name(name, "", labels);
  Value(value);
  out->push_back('\n');
}

void ExpositionWriter::Histogram(std::string_view name, std::string_view labels,
                                 const std::vector<double>& bounds, const std::uint64_t* counts,
                                 double sum) {
  std::uint64_t below = 0;
  for (std::size_t k = 0; k <= bounds.size(); ++k) {
    below += counts[k];
    out->append(name);
    out->append("_bucket{");
    if (!labels.empty()) {
      out->append(labels);
      out->push_back(',');
    }
    out->append("le=\"");
    if (k < bounds.size()) {
      Value(bounds[k]);
    } else {
      out->append("+Inf");
    }
    out->append("\"} ");
    Value(below);
    out->push_back('\n');
  }
  Name(name, "_sum", labels);
  Value(sum);
  out->push_back('\n');
  Name(name, "_count", labels);
  Value(below);
  out->push_back('\n');
}

void ExpositionWriter::Families(const std::vector<prometheus::MetricFamily>& families) {
  std::string labels;
  std::vector<double> bounds;
  std::vector<std::uint64_t> counts;
  for (const prometheus::MetricFamily& family : families) {
    Family(family.name, family.help, TypeName(family.type));
    for (const prometheus::ClientMetric& metric : family.metric) {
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
            counts.push_back(bucket.cumulative_count - before);
            before = bucket.cumulative_count;
          }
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
