// The text exposition writer: each value in the form that reads back to the same number, label
// values and help text escaped as the format asks, histograms cumulative, and the families of a
// prometheus-cpp registry written with the same samples as the library's own serializer.
#include <gtest/gtest.h>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

#include "monitor/Exposition.h"

using monitor::ExpositionWriter;

namespace {

// Checks the metrics text by writing into a string and comparing it with the exact lines expected,
// or with what another serializer makes of the same data. The writer appends to a string the
// caller owns, unless told to write over it. Each test reads that string after the writer is gone:
// it is either a temporary that ends with its statement or a local in an inner block. The last
// test parses both texts back into maps of samples, so the two may differ in line order and number
// format.
std::string Written(double value) {
  std::string text;
  ExpositionWriter(&text).Sample("m", "", value);
  return text;
}

TEST(Exposition, ValuesReadBackAsTheSameNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each text is checked twice: the writer must produce it, and strtod must turn it back into the
  // very same double.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {20, "20"},
      {0.1, "0.1"},
      {19.642857142857142, "19.642857142857142"},
      {1797806239.123, "1797806239.123"},
      {-3.5, "-3.5"},
      {1e-300, "1e-300"},
      {inf, "+Inf"},
      {-inf, "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(c.value), std::string("m ") + c.text + "\n") << c.text;
    // NaN is unequal even to itself, so an equality check on it would fail.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(c.text, nullptr), c.value);
    }
  }
  std::string text;
  // A double cannot hold this value and would round it up to 18446744073709551616, so integers
  // need a path of their own.
  ExpositionWriter(&text).Sample("count", "", std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(text, "count 18446744073709551615\n");
}

TEST(Exposition, LabelValuesAndHelpAreEscaped) {
  const struct {
    const char* value;
    const char* label;
  } cases[] = {{"plain", "modem=\"plain\""},
               {"quo\"te", "modem=\"quo\\\"te\""},
               {"back\\slash", "modem=\"back\\\\slash\""},
               {"two\nlines", "modem=\"two\\nlines\""},
               {"\xC3\xBCn\xC3\xAF", "modem=\"\xC3\xBCn\xC3\xAF\""},
               {"", "modem=\"\""}};
  // Quote, backslash and newline are escaped, UTF-8 bytes pass unchanged, and an empty value still
  // gives a label with empty quotes.
  for (const auto& c : cases) EXPECT_EQ(ExpositionWriter::LabelText("modem", c.value), c.label);
  std::string labels = ExpositionWriter::LabelText("modem", "a");
  ExpositionWriter::AddLabel(&labels, "reason", "timeout");
  EXPECT_EQ(labels, "modem=\"a\",reason=\"timeout\"");

  std::string text;
  {
    ExpositionWriter writer(&text);
    // In help text the quotes stay as they are, unlike in label values; the backslash and the
    // newline are escaped in both.
    writer.Family("m", "a \"quoted\" back\\slash\nand a second line", "gauge");
    // The labels arrive already escaped and joined, and go between the braces as they are.
    writer.Sample("m", labels, 1.5);
  }
  EXPECT_EQ(text,
            "# HELP m a \"quoted\" back\\\\slash\\nand a second line\n"
            "# TYPE m gauge\n"
            "m{modem=\"a\",reason=\"timeout\"} 1.5\n");
}

TEST(Exposition, HistogramBucketsAreCumulativeWithTheirCountAndSum) {
  std::string text;
  const std::vector<double> bounds = {0.5, 1, 2.5};
  // One count per bucket, not yet cumulative, and one more than there are bounds, for the values
  // above the last. The running sums are 2, 2+0=2, 2+3=5 and 5+1=6, and the last is also the total
  // count.
  const std::uint64_t counts[] = {2, 0, 3, 1};
  ExpositionWriter(&text).Histogram("d", "modem=\"a\"", bounds, counts, 7.25);
  EXPECT_EQ(text,
            "d_bucket{modem=\"a\",le=\"0.5\"} 2\n"
            "d_bucket{modem=\"a\",le=\"1\"} 2\n"
            "d_bucket{modem=\"a\",le=\"2.5\"} 5\n"
            "d_bucket{modem=\"a\",le=\"+Inf\"} 6\n"
            "d_sum{modem=\"a\"} 7.25\n"
            "d_count{modem=\"a\"} 6\n");
  // The writer appends, so the first histogram has to go before the second is checked.
  text.clear();
  ExpositionWriter(&text).Histogram("d", "", bounds, counts, 7.25);
  // With no other labels le stands alone, with no comma before it, and the count line has no
  // braces.
  EXPECT_EQ(text.substr(0, text.find('\n')), "d_bucket{le=\"0.5\"} 2");
  EXPECT_NE(text.find("\nd_count 6\n"), std::string::npos);
}

// Writing over a string keeps its room and leaves exactly what was written; writing after
// keeps what it held; a text longer than the room grows it.
TEST(Exposition, WritesOverOrAfterAndGrowsAsItMust) {
  // Far longer than the line written over it, so any leftover x would show in the comparison.
  std::string text(100000, 'x');
  {
    ExpositionWriter writer(&text, true);
    writer.Sample("a", "", 1.0);
  }
  EXPECT_EQ(text, "a 1\n");
  {
    ExpositionWriter writer(&text);
    // These lines take 148890 bytes, more than the 100000 the string began with, so the text has
    // to grow on the way. The cast picks the integer form of Sample.
    for (int k = 0; k < 20000; ++k) writer.Sample("b", "", static_cast<std::uint64_t>(k));
  }
  EXPECT_EQ(text.substr(0, 12), "a 1\nb 0\nb 1\n");
  EXPECT_EQ(text.substr(text.size() - 8), "b 19999\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20001);
}

// Every sample line of an exposition: "name{labels}" and its value.
std::map<std::string, double> SamplesOf(const std::string& text) {
  // Keyed by name and labels together, so the order of lines does not matter; a repeated key would
  // keep its last value.
  std::map<std::string, double> samples;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The last space on the line, since a label value may hold spaces of its own.
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
  }
  return samples;
}

TEST(Exposition, TheRegistrysFamiliesHaveTheLibrarysOwnSamples) {
  prometheus::Registry registry;
  auto& counter = prometheus::BuildCounter().Name("c_total").Help("A counter").Register(registry);
  counter.Add({{"reason", "queue_full"}}).Increment(3);
  // Never incremented, yet it must appear with the value 0.
  counter.Add({{"reason", "run_ended"}});
  prometheus::BuildGauge().Name("g").Help("A gauge").Register(registry).Add({}).Set(0.25);
  auto& histogram = prometheus::BuildHistogram().Name("h").Help("A histogram").Register(registry);
  // The quote in the label value puts the escaping to the comparison with the library too.
  auto& h = histogram.Add({{"modem", "a\"b"}}, prometheus::Histogram::BucketBoundaries{0.1, 1});
  // One value falls in each bucket, so the cumulative counts are 1, 2 and 3, and the sum is
  // 4.5625.
  for (double v : {0.0625, 0.5, 4.0}) h.Observe(v);  // exact in binary, as their sum

  std::string ours;
  ExpositionWriter(&ours).Families(registry.Collect());
  std::ostringstream theirs;
  prometheus::TextSerializer().Serialize(theirs, registry.Collect());
  EXPECT_EQ(SamplesOf(ours), SamplesOf(theirs.str())) << ours;
  EXPECT_EQ(SamplesOf(ours).size(), 8u);  // two counters, a gauge, three buckets, sum, count
  // SamplesOf skips the lines that start with #, so the types are checked on the text itself.
  EXPECT_NE(ours.find("# TYPE c_total counter\n"), std::string::npos);
  EXPECT_NE(ours.find("# TYPE h histogram\n"), std::string::npos);
  EXPECT_NE(ours.find("h_bucket{modem=\"a\\\"b\",le=\"+Inf\"} 3\n"), std::string::npos) << ours;
}

}  // namespace
