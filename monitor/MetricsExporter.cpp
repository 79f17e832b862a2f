/*
 * Keeps the figures of each modem and of the whole fleet in memory and turns them into Prometheus
 * exposition text when scraped. The update calls take the lock, find or make the modem's series
 * through SeriesOf and change its numbers there. A scrape goes through WriteText, which holds the
 * same lock while WriteOwn writes the exporter's own series and releases it before the registry
 * and the sources add theirs. The handler and the sources have to be in place before serving
 * begins.
 */
#include "monitor/MetricsExporter.h"

#include <prometheus/registry.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "monitor/Exposition.h"
#include "monitor/HttpServer.h"
#include "monitor/TimeText.h"
#include "platform/ListenAddress.h"

namespace monitor {

namespace {

// The names and help texts of the exporter's own families, in the order they are written.
constexpr char kModems[] = "savro_modems";
constexpr char kEvm[] = "savro_evm_db";
constexpr char kMer[] = "savro_mer_db";
constexpr char kRatio[] = "savro_evm_ratio";
constexpr char kLastFrame[] = "savro_last_frame_timestamp_seconds";
constexpr char kUp[] = "savro_modem_up";
constexpr char kInfo[] = "savro_modem_info";
constexpr char kFrames[] = "savro_frames_total";
constexpr char kRepeated[] = "savro_repeated_frames_total";
constexpr char kFailures[] = "savro_fetch_failures_total";
constexpr char kIdentity[] = "savro_modem_identity_changes_total";
constexpr char kDuration[] = "savro_fetch_duration_seconds";
constexpr char kFleetFailures[] = "savro_fleet_fetch_failures_total";
constexpr char kFleetDuration[] = "savro_fleet_fetch_duration_seconds";
constexpr char kReloadOk[] = "savro_config_last_reload_successful";
constexpr char kReloadTime[] = "savro_config_last_reload_success_timestamp_seconds";

// The families written for each modem, in the order they are written.
struct FamilyText {
  const char* name;
  const char* help;
  const char* type;
};
// The values index kParts, the member parts and the writers of WriteOwn alike. A new family goes
// before kPartDuration, with a row at the same place in kParts and kModemFamilies raised by one.
enum Part : std::size_t {
  kPartEvm,
  kPartMer,
  kPartRatio,
  kPartLastFrame,
  kPartUp,
  kPartInfo,
  kPartFrames,
  kPartRepeated,
  kPartFailures,
  kPartIdentity,
  kPartDuration,  // last: written after the fleet's families, only with the option
};
// The rows must stand in the order of Part: a family's header comes from its row, its samples from
// the constant named in WriteOwn, so a swapped row would put samples under another family's
// header. The static_assert there checks the number of rows, not their order.
constexpr FamilyText kParts[] = {
    {kEvm, "EVM of the last frame with a constellation, in dB", "gauge"},
    {kMer, "MER of the last frame with a constellation, in dB", "gauge"},
    {kRatio, "RMS EVM of the last frame as a ratio (EVM % / 100)", "gauge"},
    {kLastFrame, "Wall-clock time of the modem's last frame, seconds since the epoch", "gauge"},
    {kUp, "1 while the modem is connected and answering, else 0", "gauge"},
    {kInfo, "Model and modulation of the modem's last frame", "gauge"},
    {kFrames, "Frames fetched", "counter"},
    {kRepeated, "Frames whose bytes were those of the frame before", "counter"},
    {kFailures, "Failed connects and fetches by reason, the reasons the modem has had", "counter"},
    {kIdentity, "Frames that named another model than the modem's frames before", "counter"},
    {kDuration, "Time from asking for a frame to having it", "histogram"},
};

}  // namespace

// Counts of a histogram, each of its own bucket (the last beyond every bound).
struct MetricsExporter::Buckets {
  // Ten bounds give eleven counts, all starting at 0.
  std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(DurationBuckets().size() + 1);
  double sum = 0;

  void Observe(double seconds) {
    const std::vector<double>& bounds = DurationBuckets();
    // lower_bound finds the first bound not below the value, so a value equal to a bound belongs
    // to that bound's bucket, as Prometheus's `le` asks: 0.05 and 0.03 both go to index 2, and 12
    // goes to index 10, past every bound.
    const auto bucket = std::lower_bound(bounds.begin(), bounds.end(), seconds) - bounds.begin();
    ++counts[static_cast<std::size_t>(bucket)];
    sum += seconds;
  }
};

// One modem's figures, with its labels written once; the EVM, MER, ratio, last frame and
// info series are written only while they have a value, a failure series only once it counts.
struct MetricsExporter::Series {
  std::string labels;  // modem="..."
  bool up = false;
  // Set by the first frame or failure and never cleared; while false, the modem is counted in
  // awaitingFirstAttempt.
  bool attempted = false;
  bool haveEvm = false;
  bool haveMer = false;
  bool haveLastFrame = false;
  // The values below can be left over from an earlier frame; the have flags above decide whether
  // they are written.
  double evm = 0;
  double ratio = 0;
  double mer = 0;
  double lastFrame = 0;
  std::uint64_t frames = 0;
  std::uint64_t repeated = 0;
  std::array<std::uint64_t, kFailureReasonCount> failures{};
  std::uint64_t identityChanges = 0;
  std::string infoModel, infoModulation;
  std::string infoLabels;  // "" until a frame named them
  // Null unless perModemHistogram is set.
  std::unique_ptr<Buckets> duration;
};

// Built once, at the first call; observing and writing both use this list, so the counts and the
// bounds cannot differ in number.
const std::vector<double>& MetricsExporter::DurationBuckets() {
  static const std::vector<double> bounds = {0.01, 0.025, 0.05, 0.1, 0.25,
                                             0.5,  1.0,   2.5,  5.0, 10.0};
  return bounds;
}

// The fleet's failure counts are made at full size here, so each reason is written from 0. The
// load time starts as the time of construction, since no reload has been reported yet.
MetricsExporter::MetricsExporter(MetricsOptions options)
    : options(options),
      registry(std::make_shared<prometheus::Registry>()),
      fleetFailures(kFailureReasonCount),
      fleetDuration(std::make_unique<Buckets>()),
      reloadTimeSeconds(static_cast<double>(WallClockMs()) / 1000.0) {}

MetricsExporter::~MetricsExporter() {
  // The server stops first, so that no scrape reads the series while they go.
  server.reset();
}

std::unique_ptr<MetricsExporter> MetricsExporter::Start(const std::string& listen,
                                                        std::string* error,
                                                        MetricsOptions options) {
  auto exporter = std::make_unique<MetricsExporter>(options);
  plat::ListenAddress address;
  std::string why;
  exporter->server = std::make_unique<HttpServer>();
  exporter->ServeOn(*exporter->server);
  // The address is parsed first and the server started only if that succeeds; either one leaves
  // its reason in `why`. On failure the exporter and its server are destroyed on return.
  if (!plat::ParseListenAddress(listen, &address, &why) ||
      !exporter->server->Start(address, nullptr, &why)) {
    *error = "cannot serve metrics on " + listen + ": " + why;
    return nullptr;
  }
  return exporter;
}

void MetricsExporter::ServeOn(HttpServer& on) {
  // The handler keeps a bare `this`, so the exporter must outlive the serving of requests by `on`.
  on.Handle("/metrics", [this](const HttpRequest&) {
    HttpResponse response;
    response.contentType = kContentType;
    WriteText(&response.body);
    return response;
  });
}

int MetricsExporter::Port() const { return server ? server->Port() : 0; }

// Takes no lock, and WriteText walks the list without one too, so no source may be added while a
// scrape can run.
void MetricsExporter::AddSource(Source source) { sources.push_back(std::move(source)); }

// Any update makes the series of a modem not yet known. An update that comes after RemoveModem
// therefore brings the modem back with its counts at 0, and it is waited for again.
MetricsExporter::Series& MetricsExporter::SeriesOf(const std::string& modem) {
  std::unique_ptr<Series>& slot = modems[modem];
  if (slot) return *slot;
  slot = std::make_unique<Series>();
  slot->labels = ExpositionWriter::LabelText("modem", modem);
  if (options.perModemHistogram) slot->duration = std::make_unique<Buckets>();
  ++awaitingFirstAttempt;
  reorder = true;
  return *slot;
}

// Counts a modem once, however many frames and failures follow. With three modems the counter goes
// 3, 2, 1, 0, and reaching 0 sets everyAttempted for good.
void MetricsExporter::Attempted(Series& s) {
  if (s.attempted) return;
  s.attempted = true;
  if (--awaitingFirstAttempt == 0) everyAttempted = true;
}

void MetricsExporter::AddModem(const std::string& modem) {
  std::lock_guard<std::mutex> hold(lock);
  SeriesOf(modem);
}

void MetricsExporter::RemoveModem(const std::string& modem) {
  std::lock_guard<std::mutex> hold(lock);
  const auto found = modems.find(modem);
  if (found == modems.end()) return;
  // A modem that never had an attempt still holds a place in the counter and must give it back, or
  // the wait would never end. One already attempted gave its place back in Attempted, so the
  // decrement is skipped.
  if (!found->second->attempted && --awaitingFirstAttempt == 0) everyAttempted = true;
  modems.erase(found);
  // `ordered` still holds a pointer to the erased series; the flag makes the next scrape rebuild
  // it before reading.
  reorder = true;
}

void MetricsExporter::IdentityChanged(const std::string& modem) {
  std::lock_guard<std::mutex> hold(lock);
  ++SeriesOf(modem).identityChanges;
}

void MetricsExporter::ConfigReloaded(bool succeeded, double timeSeconds) {
  std::lock_guard<std::mutex> hold(lock);
  reloadOk = succeeded;
  // A failed reload keeps the time of the last good one, as that configuration is the last that
  // loaded.
  if (succeeded) reloadTimeSeconds = timeSeconds;
}

bool MetricsExporter::EveryModemAttempted() const {
  std::lock_guard<std::mutex> hold(lock);
  // With no modems at all the answer is true, but only everyAttempted makes it last: a first modem
  // added later turns it false until its attempt ends.
  return everyAttempted || awaitingFirstAttempt == 0;
}

void MetricsExporter::Frame(const FrameRecord& record, bool repeated) {
  std::lock_guard<std::mutex> hold(lock);
  Series& s = SeriesOf(record.modem);
  Attempted(s);
  ++s.frames;
  if (repeated) ++s.repeated;
  s.haveLastFrame = true;
  s.lastFrame = static_cast<double>(record.timeMs) / 1000.0;
  s.haveEvm = HasConstellation(record);
  // Cleared at each frame, so an MER from an earlier frame is not written beside a newer EVM.
  s.haveMer = false;
  if (s.haveEvm) {
    s.evm = record.evmDb;  // +inf stays +inf: the exposition writes +Inf
    // The dB figure is positive for an error below the reference, hence the minus: 20 dB gives
    // 0.1, 40 dB gives 0.01, and +inf gives 0.
    s.ratio = std::pow(10.0, -record.evmDb / 20.0);
    for (const auto& [name, value] : record.figures) {
      if (name != "mer_db") continue;
      s.haveMer = true;
      s.mer = value;
    }
  }
  // The labels are rebuilt only when the pair changes, which spares the escaping work on most
  // frames. The test for empty labels is needed for a first frame whose model and modulation are
  // both empty, as these equal the initial strings.
  if (s.infoLabels.empty() || s.infoModel != record.model ||
      s.infoModulation != record.modulation) {
    s.infoModel = record.model;
    s.infoModulation = record.modulation;
    s.infoLabels = ExpositionWriter::LabelText("model", record.model);
    // The modem's label is already written text and is joined as it is, between model and
    // modulation, which keeps the label names in alphabetical order.
    s.infoLabels += ',' + s.labels;
    ExpositionWriter::AddLabel(&s.infoLabels, "modulation", record.modulation);
  }
}

// A reason outside the enumeration's range is dropped before anything is touched, so it neither
// indexes past the arrays nor counts as an attempt.
void MetricsExporter::Failure(const std::string& modem, FailureReason reason) {
  const int index = static_cast<int>(reason);
  if (index < 0 || index >= kFailureReasonCount) return;
  std::lock_guard<std::mutex> hold(lock);
  Series& s = SeriesOf(modem);
  Attempted(s);
  ++s.failures[static_cast<std::size_t>(index)];
  // Counted apart from the modem's own series, so the total does not fall when the modem is
  // removed.
  ++fleetFailures[static_cast<std::size_t>(index)];
}

// A duration alone does not count as an attempt; only Frame and Failure do that.
void MetricsExporter::FetchDuration(const std::string& modem, double seconds) {
  std::lock_guard<std::mutex> hold(lock);
  Series& s = SeriesOf(modem);
  if (s.duration) s.duration->Observe(seconds);
  fleetDuration->Observe(seconds);
}

void MetricsExporter::Up(const std::string& modem, bool up) {
  std::lock_guard<std::mutex> hold(lock);
  SeriesOf(modem).up = up;
}

// Each family once, its samples by modem in name order. The modems are walked once, each
// family's samples written into a part of its own, and the parts then joined: one walk over
// the series touches each modem's figures once, where a walk a family would fetch them from
// memory again for every family.
void MetricsExporter::WriteOwn(ExpositionWriter& w) const {
  static_assert(std::size(kParts) == kModemFamilies);
  // Needed only after a modem came or went: an update changes the series in place, so the pointers
  // stay good. The map's order gives the name order.
  if (reorder) {
    ordered.clear();
    for (const auto& [name, series] : modems) ordered.push_back(series.get());
    reorder = false;
  }
  std::vector<ExpositionWriter> part;
  part.reserve(parts.size());
  for (std::string& text : parts) part.emplace_back(&text, true);
  std::string labels;
  for (const Series* series : ordered) {
    const Series& s = *series;
    if (s.haveEvm) {
      part[kPartEvm].Sample(kEvm, s.labels, s.evm);
      part[kPartRatio].Sample(kRatio, s.labels, s.ratio);
    }
    if (s.haveMer) part[kPartMer].Sample(kMer, s.labels, s.mer);
    if (s.haveLastFrame) part[kPartLastFrame].Sample(kLastFrame, s.labels, s.lastFrame);
    part[kPartUp].Sample(kUp, s.labels, std::uint64_t{s.up ? 1u : 0u});
    if (!s.infoLabels.empty()) part[kPartInfo].Sample(kInfo, s.infoLabels, std::uint64_t{1});
    part[kPartFrames].Sample(kFrames, s.labels, s.frames);
    part[kPartRepeated].Sample(kRepeated, s.labels, s.repeated);
    for (int k = 0; k < kFailureReasonCount; ++k) {
      const std::uint64_t count = s.failures[static_cast<std::size_t>(k)];
      if (count == 0) continue;
      labels = s.labels;
      ExpositionWriter::AddLabel(&labels, "reason", ReasonName(static_cast<FailureReason>(k)));
      part[kPartFailures].Sample(kFailures, labels, count);
    }
    part[kPartIdentity].Sample(kIdentity, s.labels, s.identityChanges);
    if (s.duration) {
      part[kPartDuration].Histogram(kDuration, s.labels, DurationBuckets(),
                                    s.duration->counts.data(), s.duration->sum);
    }
  }

  // Each part is finished before Raw takes its text below.
  for (ExpositionWriter& finished : part) finished.Finish();

  w.Family(kModems, "Modems the monitor watches", "gauge");
  w.Sample(kModems, "", static_cast<std::uint64_t>(modems.size()));
  // Stops before the per-modem histogram, which follows the fleet's families. A family's header is
  // written even when no modem has a sample for it.
  for (std::size_t k = 0; k < kPartDuration; ++k) {
    w.Family(kParts[k].name, kParts[k].help, kParts[k].type);
    w.Raw(parts[k]);
  }
  w.Family(kFleetFailures, "Failed connects and fetches of every modem, by reason", "counter");
  for (int k = 0; k < kFailureReasonCount; ++k) {
    w.Sample(kFleetFailures,
             ExpositionWriter::LabelText("reason", ReasonName(static_cast<FailureReason>(k))),
             fleetFailures[static_cast<std::size_t>(k)]);
  }
  w.Family(kFleetDuration, "Time from asking for a frame to having it, every modem's", "histogram");
  w.Histogram(kFleetDuration, "", DurationBuckets(), fleetDuration->counts.data(),
              fleetDuration->sum);
  w.Family(kReloadOk, "1 when the last reload of the configuration succeeded, else 0", "gauge");
  w.Sample(kReloadOk, "", std::uint64_t{reloadOk ? 1u : 0u});
  w.Family(kReloadTime,
           "Wall-clock time the configuration was last loaded, seconds since the epoch", "gauge");
  w.Sample(kReloadTime, "", reloadTimeSeconds);
  if (options.perModemHistogram) {
    w.Family(kDuration, kParts[kPartDuration].help, kParts[kPartDuration].type);
    w.Raw(parts[kPartDuration]);
  }
}

void MetricsExporter::WriteText(std::string* out) const {
  // Room for the last scrape's size and a little more: the text is written without growing.
  const std::size_t last = lastSize.load();
  out->resize(last + last / 8 + 4096);
  ExpositionWriter writer(out, true);
  {
    // Also guards `ordered` and `parts`, which WriteOwn changes though it is const, so scrapes at
    // the same time take turns here.
    std::lock_guard<std::mutex> hold(lock);
    WriteOwn(writer);
  }
  writer.Families(registry->Collect());
  // Run with the lock released: a source that calls back into the exporter would otherwise block
  // on a mutex its own thread holds.
  for (const Source& source : sources) source(writer);
  writer.Finish();
  lastSize.store(out->size());
}

std::string MetricsExporter::Text() const {
  std::string text;
  WriteText(&text);
  return text;
}

}
