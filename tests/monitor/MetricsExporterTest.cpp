// The Prometheus exporter, read as Prometheus reads it: /metrics fetched over loopback by curl,
// and the exposition checked by promtool.
#include <gtest/gtest.h>

#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <sstream>

#include "ChildProcess.h"
#include "monitor/Exposition.h"
#include "monitor/MetricsExporter.h"

using monitor::FailureReason;
using monitor::FrameRecord;
using monitor::MetricsExporter;

namespace {

// Feeds modem events to an exporter and checks the Prometheus text it gives back. Some tests start
// it on a loopback port and fetch the page with curl, which covers the HTTP side too; others build
// it without an address and read Text() directly. Either way the body is then searched by line
// with Samples and Has, which compare text, so label order and number format are part of what is
// checked. Two tests pass the page to promtool and are skipped where that is not installed. Each
// test has an exporter of its own, so counts start from zero.
const double kInf = std::numeric_limits<double>::infinity();

// The figures stay empty, so a test that wants a savro_mer_db series has to add mer_db itself.
FrameRecord Frame(const std::string& modem, const char* modulation, double evm) {
  FrameRecord r;
  r.timeMs = 1797806239123;
  r.modem = modem;
  r.model = "RDX-7310";
  r.modulation = modulation;
  r.evmDb = evm;
  return r;
}

std::unique_ptr<MetricsExporter> Start(monitor::MetricsOptions options = {}) {
  std::string error;
  // Port 0 lets the system choose a free port, so tests can run side by side; Port() then tells
  // which one it was.
  auto exporter = MetricsExporter::Start("127.0.0.1:0", &error, options);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. The callers therefore assert on the pointer before they use it.
  EXPECT_TRUE(exporter) << error;
  if (exporter) {
    EXPECT_GT(exporter->Port(), 0);
  }
  return exporter;
}

std::string Url(const MetricsExporter& exporter) {
  return "http://127.0.0.1:" + std::to_string(exporter.Port()) + "/metrics";
}

// What a scrape returns, fetched by curl.
std::string Scrape(const MetricsExporter& exporter) {
  // curl gives up after 10 s, before the 15 s allowed for the process, so a server that hangs ends
  // as curl's own error.
  ChildProcess curl({"/usr/bin/curl", "-sS", "--max-time", "10", Url(exporter)});
  std::string body;
  EXPECT_EQ(curl.Finish(&body, 15000), 0) << "curl failed";
  return body;
}

// The sample lines (no comments) that start with `prefix`.
std::vector<std::string> Samples(const std::string& body, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind from position 0 matches at the start of the line only. Comment lines start with '#',
    // so a metric name never finds them.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

// True when the first line that starts with `line` is also no longer than it, which makes them
// equal. Without the length, a wanted value of 2 would be met by 20 or 2.5.
bool Has(const std::string& body, const std::string& line) {
  return !Samples(body, line).empty() && Samples(body, line).front().size() == line.size();
}

TEST(MetricsExporter, ServesEveryFamilyWithItsLabels) {
  auto exporter = Start();
  ASSERT_TRUE(exporter);
  // This modem gets no events, to show which series exist from the start (up and the identity
  // count, both 0) and which wait for a first frame (the EVM).
  exporter->AddModem("idle");
  FrameRecord a = Frame("north", "QPSK", 20.0);
  a.figures = {{"mer_db", 19.5}};
  // north was never added by AddModem; its first event is enough to create it, and savro_modems
  // below counts 2.
  exporter->Up("north", true);
  exporter->Frame(a, false);
  // The second argument marks a repeated frame. It counts in both totals, which gives 2 frames and
  // 1 repeated.
  exporter->Frame(a, true);
  exporter->Failure("north", FailureReason::kTimeout);
  exporter->Failure("north", FailureReason::kTimeout);
  exporter->Failure("north", FailureReason::kRefused);
  // The three times are chosen to fall in the first bucket checked, in a middle one and beyond the
  // last finite one.
  exporter->FetchDuration("north", 0.007);
  exporter->FetchDuration("north", 1.9);
  exporter->FetchDuration("north", 30.0);
  exporter->IdentityChanged("north");
  const std::string body = Scrape(*exporter);

  EXPECT_TRUE(Has(body, "savro_evm_db{modem=\"north\"} 20")) << body;
  EXPECT_TRUE(Has(body, "savro_mer_db{modem=\"north\"} 19.5"));
  // The ratio is 10^(-dB/20), so 20 dB gives 0.1.
  EXPECT_TRUE(Has(body, "savro_evm_ratio{modem=\"north\"} 0.1"));
  // The record's time is in milliseconds and the metric in seconds: 1797806239123 becomes
  // 1797806239.123 with no digit lost.
  EXPECT_TRUE(Has(body, "savro_last_frame_timestamp_seconds{modem=\"north\"} 1797806239.123"));
  EXPECT_TRUE(Has(body, "savro_modem_up{modem=\"north\"} 1"));
  EXPECT_TRUE(Has(body, "savro_modem_up{modem=\"idle\"} 0"));
  EXPECT_TRUE(Has(body, "savro_frames_total{modem=\"north\"} 2"));
  EXPECT_TRUE(Has(body, "savro_repeated_frames_total{modem=\"north\"} 1"));
  EXPECT_TRUE(Has(body, "savro_fetch_failures_total{modem=\"north\",reason=\"timeout\"} 2"));
  EXPECT_TRUE(Has(body, "savro_fetch_failures_total{modem=\"north\",reason=\"refused\"} 1"));
  EXPECT_EQ(Samples(body, "savro_fetch_failures_total{").size(), 2u)
      << "a modem's failure series only for the reasons it has had";
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_failures_total{reason=\"timeout\"} 2"));
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_failures_total{reason=\"refused\"} 1"));
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_failures_total{reason=\"not_a_frame\"} 0"))
      << "the fleet's totals have every reason from 0, so that increase() counts a first failure";
  EXPECT_EQ(Samples(body, "savro_fleet_fetch_failures_total{").size(),
            static_cast<std::size_t>(monitor::kFailureReasonCount));
  EXPECT_TRUE(
      Has(body, "savro_modem_info{model=\"RDX-7310\",modem=\"north\",modulation=\"QPSK\"} 1"));
  // Buckets are cumulative: 0.007 is within 0.01, 1.9 joins it at 2.5, and 30 is above 10, so it
  // counts in +Inf only.
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_duration_seconds_bucket{le=\"0.01\"} 1"));
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_duration_seconds_bucket{le=\"2.5\"} 2"));
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_duration_seconds_bucket{le=\"10\"} 2"));
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_duration_seconds_bucket{le=\"+Inf\"} 3"));
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_duration_seconds_count 3"));
  char sum[32];
  // Added in the order of the calls above, because floating-point sums depend on the order and the
  // text has to match to the last digit.
  const double seconds = 0.007 + 1.9 + 30.0;
  *std::to_chars(sum, sum + sizeof sum - 1, seconds).ptr = '\0';
  EXPECT_TRUE(Has(body, std::string("savro_fleet_fetch_duration_seconds_sum ") + sum))
      << "the shortest text that reads back as the sum";
  EXPECT_TRUE(Samples(body, "savro_fetch_duration_seconds").empty())
      << "the histogram of each modem is an option";
  EXPECT_TRUE(Has(body, "savro_modem_identity_changes_total{modem=\"north\"} 1"));
  EXPECT_TRUE(Has(body, "savro_modem_identity_changes_total{modem=\"idle\"} 0"))
      << "from 0, so that increase() counts a first change";
  EXPECT_TRUE(Has(body, "savro_config_last_reload_successful 1"));
  // Only its presence is checked, since the value is the time at which the exporter started.
  EXPECT_EQ(Samples(body, "savro_config_last_reload_success_timestamp_seconds ").size(), 1u);
  EXPECT_TRUE(Has(body, "savro_modems 2"));
  EXPECT_TRUE(Samples(body, "savro_evm_db{modem=\"idle\"").empty()) << "no frame yet";
  // The match is at the start of a line, so savro_modem_up does not count as "up".
  EXPECT_TRUE(Samples(body, "up{").empty()) << "Prometheus's own name is not ours to use";
}

// With the option, each modem has its histogram too, besides the fleet's.
TEST(MetricsExporter, EachModemsFetchHistogramIsAnOption) {
  monitor::MetricsOptions options;
  options.perModemHistogram = true;
  auto exporter = Start(options);
  ASSERT_TRUE(exporter);
  exporter->AddModem("idle");
  // Each time is recorded in both histograms, north's and the fleet's, so both end at a count of
  // 3. The idle modem has its histogram from the start, with a count of 0.
  exporter->FetchDuration("north", 0.007);
  exporter->FetchDuration("north", 1.9);
  exporter->FetchDuration("north", 30.0);
  const std::string body = Scrape(*exporter);
  EXPECT_TRUE(Has(body, "savro_fetch_duration_seconds_bucket{modem=\"north\",le=\"0.01\"} 1"))
      << body;
  EXPECT_TRUE(Has(body, "savro_fetch_duration_seconds_bucket{modem=\"north\",le=\"2.5\"} 2"));
  EXPECT_TRUE(Has(body, "savro_fetch_duration_seconds_bucket{modem=\"north\",le=\"10\"} 2"));
  EXPECT_TRUE(Has(body, "savro_fetch_duration_seconds_bucket{modem=\"north\",le=\"+Inf\"} 3"));
  EXPECT_TRUE(Has(body, "savro_fetch_duration_seconds_count{modem=\"north\"} 3"));
  EXPECT_TRUE(Has(body, "savro_fetch_duration_seconds_count{modem=\"idle\"} 0"));
  EXPECT_TRUE(Has(body, "savro_fleet_fetch_duration_seconds_count 3"));
}

// One exporter goes through all the steps, because the point is what happens to a series that was
// there before. It has to disappear, since an old value left in place would look like a current
// one. The last two steps show that EVM comes back with the next usable frame, and MER only with a
// frame that carries it.
TEST(MetricsExporter, NoEvmSeriesForAFrameWithoutAConstellation) {
  auto exporter = Start();
  ASSERT_TRUE(exporter);
  FrameRecord frame = Frame("m", "QPSK", 25.0);
  frame.figures = {{"mer_db", 24.0}};
  const struct {
    const char* modulation;
    double evm;
    bool mer;
    bool series;
  } steps[] = {{"QPSK", 25.0, true, true},
               {"NONE", 25.0, false, false},
               {"8QAM", -1.0, false, false},
               {"QPSK", 22.0, false, true},
               {"QPSK", 21.0, true, true}};
  for (const auto& step : steps) {
    frame.modulation = step.modulation;
    frame.evmDb = step.evm;
    // The record is reused, so the figure of an earlier step has to be cleared or it would be
    // reported again.
    frame.figures.clear();
    if (step.mer) frame.figures = {{"mer_db", 20.0}};
    exporter->Frame(frame, false);
    const std::string body = Scrape(*exporter);
    // Both ways of having no EVM are covered: modulation NONE with an ordinary number, and 8QAM
    // with -1.0.
    EXPECT_EQ(Samples(body, "savro_evm_db{").size(), step.series ? 1u : 0u) << step.modulation;
    EXPECT_EQ(Samples(body, "savro_evm_ratio{").size(), step.series ? 1u : 0u);
    EXPECT_EQ(Samples(body, "savro_mer_db{").size(), step.series && step.mer ? 1u : 0u);
    // The info series names the current model and modulation only.
    const auto info = Samples(body, "savro_modem_info{");
    // Model and modulation are labels, so a change makes a new series. The old one has to be
    // removed at the same moment, or there would be two here.
    ASSERT_EQ(info.size(), 1u) << body;
    EXPECT_NE(info[0].find(std::string("modulation=\"") + step.modulation + "\""),
              std::string::npos);
  }
}

TEST(MetricsExporter, InfiniteEvmIsPlusInf) {
  auto exporter = Start();
  ASSERT_TRUE(exporter);
  exporter->Frame(Frame("ideal", "8PSK", kInf), false);
  const std::string body = Scrape(*exporter);
  // +Inf is how the exposition format writes infinity. The ratio goes to 0 with it, as 10^(-dB/20)
  // does when dB grows without limit.
  EXPECT_TRUE(Has(body, "savro_evm_db{modem=\"ideal\"} +Inf")) << body;
  EXPECT_TRUE(Has(body, "savro_evm_ratio{modem=\"ideal\"} 0"));
}

TEST(MetricsExporter, PromtoolAcceptsTheExposition) {
  // promtool is an optional tool, so its absence skips the test and does not fail it.
  if (access("/usr/bin/promtool", X_OK) != 0) {
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus; scripts/setup.sh)";
  }
  auto exporter = Start();
  ASSERT_TRUE(exporter);
  // Each modem brings a different case: 1 has a repeated frame and a new identity, 2 has no
  // constellation, 3 has infinite EVM and 4 is down. Modem 0 has a fetch time of exactly 0.
  for (int k = 0; k < 5; ++k) {
    const std::string name = "modem-" + std::to_string(k);
    FrameRecord frame = Frame(name, k == 2 ? "NONE" : "16QAM", k == 3 ? kInf : 18.0 + k);
    frame.figures = {{"mer_db", 17.0}};
    exporter->Frame(frame, k == 1);
    exporter->Failure(name, FailureReason::kClosed);
    exporter->FetchDuration(name, 0.05 * k);
    exporter->Up(name, k != 4);
    if (k == 1) exporter->IdentityChanged(name);
  }
  exporter->ConfigReloaded(false, 2000000000.0);
  // The word after the script becomes $0 and the URL $1, so the shell does not interpret the URL.
  // The exit status of the pipeline is promtool's, and 2>&1 brings its complaints into the output.
  ChildProcess check({"/bin/sh", "-c",
                      "curl -sS --max-time 10 \"$1\" | /usr/bin/promtool check metrics 2>&1", "sh",
                      Url(*exporter)});
  std::string output;
  EXPECT_EQ(check.Finish(&output, 20000), 0) << output;
  // promtool can also print advice on names and help texts, so the output has to be empty as well
  // as the status 0.
  EXPECT_EQ(output, "") << "promtool found something to say";
}

// Names with quotes, backslashes and characters beyond ASCII (the modems file takes any
// printable UTF-8) are escaped in the label values, and the whole exposition stays valid.
TEST(MetricsExporter, PromtoolAcceptsOddButValidNames) {
  if (access("/usr/bin/promtool", X_OK) != 0) {
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus; scripts/setup.sh)";
  }
  auto exporter = Start();
  ASSERT_TRUE(exporter);
  // Only quotes and backslashes change. In the second name, \\n is a backslash and the letter n,
  // not a newline, and must not turn into one. Braces, angle brackets and equals signs are plain
  // characters inside a quoted label value, and UTF-8 passes as it is.
  const struct {
    const char* name;
    const char* label;  // as the exposition writes it
  } names[] = {{"quo\"te", "quo\\\"te"},
               {"back\\slash\\n", "back\\\\slash\\\\n"},
               {"\xC3\xBCn\xC3\xAF\xE2\x82\xAC\xF0\x9F\x98\x80",
                "\xC3\xBCn\xC3\xAF\xE2\x82\xAC\xF0\x9F\x98\x80"},
               {"<img/src=x>{a=\"b\"}", "<img/src=x>{a=\\\"b\\\"}"}};
  for (const auto& n : names) {
    FrameRecord frame = Frame(n.name, "QPSK", 21.5);
    exporter->Up(n.name, true);
    exporter->Frame(frame, false);
    exporter->Failure(n.name, FailureReason::kTimeout);
  }
  const std::string body = Scrape(*exporter);
  for (const auto& n : names) {
    EXPECT_TRUE(Has(body, std::string("savro_evm_db{modem=\"") + n.label + "\"} 21.5")) << n.label;
  }
  ChildProcess check({"/bin/sh", "-c",
                      "curl -sS --max-time 10 \"$1\" | /usr/bin/promtool check metrics 2>&1", "sh",
                      Url(*exporter)});
  std::string output;
  EXPECT_EQ(check.Finish(&output, 20000), 0) << output;
  EXPECT_EQ(output, "");
}

// A fleet as it stands after a while: every modem up with frames and fetch times behind it,
// one in ten with a failure. Names as long as a hub's usually are.
void Fleet(MetricsExporter& exporter, int modems) {
  for (int k = 0; k < modems; ++k) {
    char name[40];
    // With k below 1000 the name is 25 characters long, well within the buffer.
    std::snprintf(name, sizeof name, "site-%02d-rack-%d-modem-%04d", k / 100, k % 4, k);
    FrameRecord frame = Frame(name, k % 3 == 0 ? "QPSK" : "16QAM", 20.0 + k % 97 / 10.0);
    // Dividing by 7 gives values such as 19.142857142857142, whose long text makes the measured
    // size a realistic one and not that of round numbers.
    frame.figures = {{"mer_db", 19.0 + k % 13 / 7.0}};
    exporter.AddModem(name);
    exporter.Up(name, true);
    exporter.Frame(frame, false);
    exporter.Frame(frame, true);
    // Five times from 0.004 to 0.044 s, so that more than one bucket is filled.
    for (int f = 0; f < 5; ++f) exporter.FetchDuration(name, 0.004 + 0.01 * f);
    if (k % 10 == 0) exporter.Failure(name, FailureReason::kTimeout);
  }
}

// At most 1 KiB a modem with the defaults; the histogram of each modem costs about 1 KB more.
TEST(MetricsExporter, AThousandModemsTakeAtMostAKibibyteEach) {
  MetricsExporter exporter;
  Fleet(exporter, 1000);
  const std::size_t bytes = exporter.Text().size();
  // The limit is 1 024 000 bytes for the whole page, so the fleet's own series and the help lines
  // have to fit in it too.
  EXPECT_LE(bytes, 1000u * 1024u);
  monitor::MetricsOptions options;
  options.perModemHistogram = true;
  MetricsExporter withHistograms(options);
  Fleet(withHistograms, 1000);
  // A lower bound: it fails if the option stops adding the histograms, and so keeps the saving of
  // the default measurable.
  EXPECT_GT(withHistograms.Text().size(), bytes + 1000u * 900u);
  std::printf("[ measured ] 1 000 modems: %zu bytes a modem, %zu with their histograms\n",
              bytes / 1000, withHistograms.Text().size() / 1000);
}

// A modem taken away leaves no series behind, not even a histogram bucket, its identity
// count or its info; the other modems' series stay, and so do the fleet's totals of what it
// counted. Back again, it starts from nothing.
TEST(MetricsExporter, ARemovedModemsSeriesGoAndTheFleetsTotalsStay) {
  monitor::MetricsOptions options;
  // Switched on so that the removal has histogram series to delete as well.
  options.perModemHistogram = true;
  MetricsExporter exporter(options);
  for (const char* name : {"north", "south"}) {
    FrameRecord frame = Frame(name, "QPSK", 21.0);
    frame.figures = {{"mer_db", 19.5}};
    exporter.Up(name, true);
    exporter.Frame(frame, true);
    exporter.Failure(name, FailureReason::kRefused);
    exporter.FetchDuration(name, 0.2);
    exporter.IdentityChanged(name);
  }
  exporter.RemoveModem("south");
  // Removing a modem that is not there changes nothing.
  exporter.RemoveModem("never-there");
  std::string text = exporter.Text();
  // Searched with its quotes over the whole text, so a label value left in any family is found
  // without naming the families.
  EXPECT_EQ(text.find("\"south\""), std::string::npos) << text;
  EXPECT_TRUE(Has(text, "savro_modems 1"));
  EXPECT_TRUE(Has(text, "savro_evm_db{modem=\"north\"} 21"));
  EXPECT_TRUE(Has(text, "savro_modem_identity_changes_total{modem=\"north\"} 1"));
  EXPECT_TRUE(Has(text, "savro_fetch_duration_seconds_count{modem=\"north\"} 1"));
  // One refused fetch from each of the two modems; south's still counts, because a total that fell
  // would look like a counter reset to Prometheus.
  EXPECT_TRUE(Has(text, "savro_fleet_fetch_failures_total{reason=\"refused\"} 2"));
  EXPECT_TRUE(Has(text, "savro_fleet_fetch_duration_seconds_count 2"));
  // Adding it again must not bring old counts back. The counters start at 0, while EVM and info
  // have no series until a frame comes.
  exporter.AddModem("south");  // back, as new
  text = exporter.Text();
  EXPECT_TRUE(Has(text, "savro_frames_total{modem=\"south\"} 0"));
  EXPECT_TRUE(Has(text, "savro_modem_identity_changes_total{modem=\"south\"} 0"));
  EXPECT_TRUE(Has(text, "savro_fetch_duration_seconds_count{modem=\"south\"} 0"));
  EXPECT_TRUE(Samples(text, "savro_evm_db{modem=\"south\"").empty());
  EXPECT_TRUE(Samples(text, "savro_modem_info{model=\"RDX-7310\",modem=\"south\"").empty());
}

// Ready once every modem had its first attempt end, a frame or a failure; it stays so when
// modems come later.
TEST(MetricsExporter, EveryModemAttemptedOnceEachHadAFrameOrAFailure) {
  MetricsExporter exporter;
  // True for an empty exporter, but this does not settle the answer: once modems are added it
  // turns false again. It stays true only after modems have really been attempted, as the end of
  // the test shows.
  EXPECT_TRUE(exporter.EveryModemAttempted()) << "no modem waits";
  for (const char* name : {"a", "b", "c"}) exporter.AddModem(name);
  EXPECT_FALSE(exporter.EveryModemAttempted());
  // Neither a login nor a fetch time ends an attempt; only Frame and Failure do.
  exporter.Up("a", true);
  exporter.FetchDuration("a", 0.1);
  EXPECT_FALSE(exporter.EveryModemAttempted()) << "a login alone is no attempt's end";
  exporter.Frame(Frame("a", "QPSK", 20.0), false);
  exporter.Failure("b", FailureReason::kRefused);
  EXPECT_FALSE(exporter.EveryModemAttempted());
  exporter.RemoveModem("c");  // the last one waiting goes
  EXPECT_TRUE(exporter.EveryModemAttempted());
  exporter.AddModem("d");
  EXPECT_TRUE(exporter.EveryModemAttempted()) << "once ready, it stays ready";
}

// The registry's series (the history's) and the sources (the process's) follow the
// exporter's own, each family once.
TEST(MetricsExporter, RegistryAndSourcesFollowTheModemsSeries) {
  MetricsExporter exporter;
  exporter.AddModem("north");
  // Registers straight into the exporter's registry, the way another part of the program adds
  // series of its own.
  prometheus::BuildGauge()
      .Name("savro_history_up")
      .Help("History")
      .Register(exporter.Registry())
      .Add({})
      .Set(1);
  int calls = 0;
  exporter.AddSource([&calls](monitor::ExpositionWriter& w) {
    ++calls;
    w.Family("process_open_fds", "Number of open file descriptors.", "gauge");
    w.Sample("process_open_fds", "", std::uint64_t{7});
  });
  const std::string text = exporter.Text();
  // A source is called once for each text that is built, so its values are those of that moment.
  EXPECT_EQ(calls, 1);
  const std::size_t own = text.find("# TYPE savro_modem_up gauge");
  const std::size_t history = text.find("savro_history_up 1\n");
  const std::size_t source = text.find("process_open_fds 7\n");
  ASSERT_NE(own, std::string::npos);
  EXPECT_LT(own, history);
  EXPECT_LT(history, source);
  // The first and the last place found are the same, so the header stands there once.
  EXPECT_EQ(text.find("# TYPE savro_modem_up"), text.rfind("# TYPE savro_modem_up"));
}

// The first exporter has to stay alive through the test, since it is what holds the port.
TEST(MetricsExporter, ABusyAddressIsRefusedWithItsReason) {
  auto first = Start();
  ASSERT_TRUE(first);
  std::string error;
  const std::string taken = "127.0.0.1:" + std::to_string(first->Port());
  EXPECT_FALSE(MetricsExporter::Start(taken, &error));
  EXPECT_EQ(error, "cannot serve metrics on " + taken + ": address in use");
  EXPECT_FALSE(MetricsExporter::Start("9810", &error));
  // An address needs a host as well. Only the start of the message is compared, so the advice
  // after it can be reworded.
  EXPECT_EQ(error.rfind("cannot serve metrics on 9810: a port alone", 0), 0u) << error;
}

// The reload metrics, named as Prometheus names its own: loaded at start; a failed reload
// sets the first to 0 and leaves the time of the last success; a good one sets both.
TEST(MetricsExporter, TellsHowTheLastReloadWent) {
  auto exporter = Start();
  ASSERT_TRUE(exporter);
  // The space added to the name keeps out longer names and series with labels. It gives -1 unless
  // exactly one line matches, a value that neither metric can have.
  const auto number = [&](const std::string& body, const std::string& name) {
    const std::vector<std::string> found = Samples(body, name + " ");
    return found.size() == 1 ? std::stod(found[0].substr(name.size() + 1)) : -1.0;
  };
  const double started = static_cast<double>(::time(nullptr));
  std::string body = Scrape(*exporter);
  EXPECT_EQ(number(body, "savro_config_last_reload_successful"), 1.0) << body;
  const double loaded = number(body, "savro_config_last_reload_success_timestamp_seconds");
  // The exporter loaded before `started` was taken, perhaps in the second before: loaded at 99.9
  // with started at 100 still passes.
  EXPECT_GE(loaded, started - 1) << body;
  // The time given with a failed reload must not be stored, and it lies far enough from `loaded`
  // to be noticed if it were.
  exporter->ConfigReloaded(false, 2000000000.0);
  body = Scrape(*exporter);
  EXPECT_EQ(number(body, "savro_config_last_reload_successful"), 0.0) << body;
  EXPECT_EQ(number(body, "savro_config_last_reload_success_timestamp_seconds"), loaded);
  // Half a second has an exact binary form, so the comparison can be exact while still showing
  // that fractions are kept.
  exporter->ConfigReloaded(true, 2000000000.5);
  body = Scrape(*exporter);
  EXPECT_EQ(number(body, "savro_config_last_reload_successful"), 1.0) << body;
  EXPECT_EQ(number(body, "savro_config_last_reload_success_timestamp_seconds"), 2000000000.5);
}

}  // namespace
