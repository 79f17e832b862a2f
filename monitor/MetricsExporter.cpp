#include "monitor/MetricsExporter.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <array>
#include <cmath>
#include <sstream>

#include "monitor/HttpServer.h"
#include "platform/ListenAddress.h"

namespace monitor {

using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Histogram;

struct MetricsExporter::Families {
  explicit Families(prometheus::Registry& r)
      : evm(Gauged(r, "savro_evm_db", "EVM of the last frame with a constellation, in dB")),
        mer(Gauged(r, "savro_mer_db", "MER of the last frame with a constellation, in dB")),
        ratio(Gauged(r, "savro_evm_ratio", "RMS EVM of the last frame as a ratio (EVM % / 100)")),
        lastFrame(Gauged(r, "savro_last_frame_timestamp_seconds",
                         "Wall-clock time of the modem's last frame, seconds since the epoch")),
        up(Gauged(r, "savro_modem_up", "1 while the modem is connected and answering, else 0")),
        info(Gauged(r, "savro_modem_info", "Model and modulation of the modem's last frame")),
        frames(Counted(r, "savro_frames_total", "Frames fetched")),
        repeated(Counted(r, "savro_repeated_frames_total",
                         "Frames whose bytes were those of the frame before")),
        failures(Counted(r, "savro_fetch_failures_total", "Failed connects and fetches by reason")),
        identity(Counted(r, "savro_modem_identity_changes_total",
                         "Frames that named another model than the modem's frames before")),
        reloadOk(Gauged(r, "savro_config_last_reload_successful",
                        "1 when the last reload of the configuration succeeded, else 0")),
        reloadTime(Gauged(r, "savro_config_last_reload_success_timestamp_seconds",
                          "Wall-clock time the configuration was last loaded, seconds since the "
                          "epoch")),
        duration(prometheus::BuildHistogram()
                     .Name("savro_fetch_duration_seconds")
                     .Help("Time from asking for a frame to having it")
                     .Register(r)) {}

  static Family<Gauge>& Gauged(prometheus::Registry& r, const char* name, const char* help) {
    return prometheus::BuildGauge().Name(name).Help(help).Register(r);
  }
  static Family<Counter>& Counted(prometheus::Registry& r, const char* name, const char* help) {
    return prometheus::BuildCounter().Name(name).Help(help).Register(r);
  }

  Family<Gauge>& evm;
  Family<Gauge>& mer;
  Family<Gauge>& ratio;
  Family<Gauge>& lastFrame;
  Family<Gauge>& up;
  Family<Gauge>& info;
  Family<Counter>& frames;
  Family<Counter>& repeated;
  Family<Counter>& failures;
  Family<Counter>& identity;
  Family<Gauge>& reloadOk;
  Family<Gauge>& reloadTime;
  Family<Histogram>& duration;
};

// One modem's series; the EVM, MER, ratio and info gauges exist only while they have a value.
struct MetricsExporter::Series {
  std::string modem;
  Gauge* evm = nullptr;
  Gauge* mer = nullptr;
  Gauge* ratio = nullptr;
  Gauge* info = nullptr;
  std::string infoModel, infoModulation;
  Gauge* lastFrame = nullptr;
  Gauge* up = nullptr;
  Counter* frames = nullptr;
  Counter* repeated = nullptr;
  std::array<Counter*, kFailureReasonCount> failures{};
  Counter* identity = nullptr;
  Histogram* duration = nullptr;
};

namespace {

// 10 ms to 10 s, about three buckets a decade.
const Histogram::BucketBoundaries kDurationBuckets = {0.01, 0.025, 0.05, 0.1, 0.25,
                                                      0.5,  1.0,   2.5,  5.0, 10.0};

template <typename T>
void Drop(Family<T>& family, T** metric) {
  if (*metric != nullptr) family.Remove(*metric);
  *metric = nullptr;
}

}  // namespace

MetricsExporter::MetricsExporter()
    : registry(std::make_shared<prometheus::Registry>()),
      families(std::make_unique<Families>(*registry)),
      reloadOk(&families->reloadOk.Add({})),
      reloadTime(&families->reloadTime.Add({})) {
  // The configuration was loaded at start, just before.
  reloadOk->Set(1);
  reloadTime->SetToCurrentTime();
}

MetricsExporter::~MetricsExporter() {
  // The server stops first, so that no scrape reads the registry while it goes.
  server.reset();
}

std::unique_ptr<MetricsExporter> MetricsExporter::Start(const std::string& listen,
                                                        std::string* error) {
  auto exporter = std::make_unique<MetricsExporter>();
  plat::ListenAddress address;
  std::string why;
  exporter->server = std::make_unique<HttpServer>();
  exporter->ServeOn(*exporter->server);
  if (!plat::ParseListenAddress(listen, &address, &why) ||
      !exporter->server->Start(address, nullptr, &why)) {
    *error = "cannot serve metrics on " + listen + ": " + why;
    return nullptr;
  }
  return exporter;
}

void MetricsExporter::ServeOn(HttpServer& on) {
  on.Handle("/metrics", [this](const HttpRequest&) {
    HttpResponse response;
    response.contentType = kContentType;
    response.body = Text();
    return response;
  });
}

int MetricsExporter::Port() const { return server ? server->Port() : 0; }

MetricsExporter::Series& MetricsExporter::SeriesOf(const std::string& modem) {
  std::unique_ptr<Series>& slot = modems[modem];
  if (slot) return *slot;
  slot = std::make_unique<Series>();
  Series& s = *slot;
  const prometheus::Labels labels = {{"modem", modem}};
  s.modem = modem;
  s.up = &families->up.Add(labels);
  s.frames = &families->frames.Add(labels);
  s.repeated = &families->repeated.Add(labels);
  for (int k = 0; k < kFailureReasonCount; ++k) {
    s.failures[static_cast<std::size_t>(k)] = &families->failures.Add(
        {{"modem", modem}, {"reason", ReasonName(static_cast<FailureReason>(k))}});
  }
  s.identity = &families->identity.Add(labels);
  s.duration = &families->duration.Add(labels, kDurationBuckets);
  return s;
}

void MetricsExporter::AddModem(const std::string& modem) {
  std::lock_guard<std::mutex> hold(lock);
  SeriesOf(modem);
}

void MetricsExporter::RemoveModem(const std::string& modem) {
  std::lock_guard<std::mutex> hold(lock);
  const auto found = modems.find(modem);
  if (found == modems.end()) return;
  Series& s = *found->second;
  Drop(families->evm, &s.evm);
  Drop(families->mer, &s.mer);
  Drop(families->ratio, &s.ratio);
  Drop(families->info, &s.info);
  Drop(families->lastFrame, &s.lastFrame);
  Drop(families->up, &s.up);
  Drop(families->frames, &s.frames);
  Drop(families->repeated, &s.repeated);
  for (Counter*& failure : s.failures) Drop(families->failures, &failure);
  Drop(families->identity, &s.identity);
  Drop(families->duration, &s.duration);
  modems.erase(found);
}

void MetricsExporter::IdentityChanged(const std::string& modem) {
  std::lock_guard<std::mutex> hold(lock);
  SeriesOf(modem).identity->Increment();
}

void MetricsExporter::ConfigReloaded(bool succeeded, double timeSeconds) {
  std::lock_guard<std::mutex> hold(lock);
  reloadOk->Set(succeeded ? 1 : 0);
  if (succeeded) reloadTime->Set(timeSeconds);
}

void MetricsExporter::ShowEvm(Series& s, const FrameRecord& record) {
  const prometheus::Labels labels = {{"modem", s.modem}};
  if (!HasConstellation(record)) {
    Drop(families->evm, &s.evm);
    Drop(families->ratio, &s.ratio);
    Drop(families->mer, &s.mer);
    return;
  }
  if (s.evm == nullptr) s.evm = &families->evm.Add(labels);
  if (s.ratio == nullptr) s.ratio = &families->ratio.Add(labels);
  s.evm->Set(record.evmDb);  // +inf stays +inf: the exposition writes +Inf
  s.ratio->Set(std::pow(10.0, -record.evmDb / 20.0));
  const double* mer = nullptr;
  for (const auto& [name, value] : record.figures) {
    if (name == "mer_db") mer = &value;
  }
  if (mer == nullptr) {
    Drop(families->mer, &s.mer);
    return;
  }
  if (s.mer == nullptr) s.mer = &families->mer.Add(labels);
  s.mer->Set(*mer);
}

void MetricsExporter::ShowInfo(Series& s, const FrameRecord& record) {
  if (s.info != nullptr && s.infoModel == record.model && s.infoModulation == record.modulation) {
    return;
  }
  Drop(families->info, &s.info);
  s.infoModel = record.model;
  s.infoModulation = record.modulation;
  s.info = &families->info.Add(
      {{"modem", s.modem}, {"model", record.model}, {"modulation", record.modulation}});
  s.info->Set(1);
}

void MetricsExporter::Frame(const FrameRecord& record, bool repeated) {
  std::lock_guard<std::mutex> hold(lock);
  Series& s = SeriesOf(record.modem);
  s.frames->Increment();
  if (repeated) s.repeated->Increment();
  if (s.lastFrame == nullptr) s.lastFrame = &families->lastFrame.Add({{"modem", s.modem}});
  s.lastFrame->Set(static_cast<double>(record.timeMs) / 1000.0);
  ShowEvm(s, record);
  ShowInfo(s, record);
}

void MetricsExporter::Failure(const std::string& modem, FailureReason reason) {
  const int index = static_cast<int>(reason);
  if (index < 0 || index >= kFailureReasonCount) return;
  std::lock_guard<std::mutex> hold(lock);
  SeriesOf(modem).failures[static_cast<std::size_t>(index)]->Increment();
}

void MetricsExporter::FetchDuration(const std::string& modem, double seconds) {
  std::lock_guard<std::mutex> hold(lock);
  SeriesOf(modem).duration->Observe(seconds);
}

void MetricsExporter::Up(const std::string& modem, bool up) {
  std::lock_guard<std::mutex> hold(lock);
  SeriesOf(modem).up->Set(up ? 1 : 0);
}

std::string MetricsExporter::Text() const {
  std::ostringstream out;
  prometheus::TextSerializer().Serialize(out, registry->Collect());
  return out.str();
}

}
