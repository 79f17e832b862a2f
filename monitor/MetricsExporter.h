#pragma once
// Serves the fleet's figures to Prometheus: /metrics on the monitor's HTTP server, fed with
// per-modem updates by the collector. The series of every modem, with the label `modem`:
//   savro_evm_db, savro_mer_db, savro_evm_ratio (EVM % / 100)   last frame with a constellation
//   savro_last_frame_timestamp_seconds                          wall time of the last frame
//   savro_modem_up                                              1 connected and fetching, 0 not
//   savro_frames_total, savro_repeated_frames_total             counters
//   savro_fetch_failures_total{reason}                          the reasons the modem has had
//   savro_modem_info{model,modulation}                          1, for the current pair only
//   savro_modem_identity_changes_total                          frames naming another model
//   savro_fetch_duration_seconds                                histogram, only with
//                                                               perModemHistogram
// and of the whole monitor:
//   savro_modems                                                the modems it watches
//   savro_fleet_fetch_failures_total{reason}                    every reason, from 0
//   savro_fleet_fetch_duration_seconds                          histogram of every fetch
//   savro_config_last_reload_successful                         1 when the last reload took
//   savro_config_last_reload_success_timestamp_seconds          when the configuration last
//                                                               loaded (at start, or a reload)
// A frame without a constellation removes the EVM, ratio and MER series of its modem until a
// frame with one comes; a frame without an MER figure removes the MER series. An infinite EVM
// (ideal points) is exported as +Inf, its ratio as 0.
//
// A modem's failure series is made at its first failure of that reason (a modem that never
// failed has none), so the exposition stays small for a large fleet; the fleet's totals are
// there from 0, so that increase() and rate() over them count every failure, the first too.
//
// The exporter keeps its series itself and writes them straight into the exposition text
// (ExpositionWriter), followed by the series of the prometheus-cpp registry that other parts
// add to (the history's) and by the sources that read their figures at scrape time (the
// process's). Safe to call from any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/FailureReason.h"
#include "monitor/FrameRecord.h"

namespace prometheus {
class Registry;
}

namespace monitor {

class ExpositionWriter;
class HttpServer;

struct MetricsOptions {
  // savro_fetch_duration_seconds{modem}: a histogram for each modem (about 1 KB a modem more).
  bool perModemHistogram = false;
};

class MetricsExporter {
 public:
  // The exposition's media type, as Prometheus asks for it.
  static constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";
  // The fetch-duration buckets, in seconds: 10 ms to 10 s, about three a decade.
  static const std::vector<double>& DurationBuckets();

  // Writes series read at scrape time, after the exporter's own; called on the scraping
  // thread, never under the exporter's lock.
  using Source = std::function<void(ExpositionWriter&)>;

  // An exporter not yet served: ServeOn puts it on a server.
  explicit MetricsExporter(MetricsOptions options = {});
  // An exporter with a plain HTTP server of its own on `listen` ("127.0.0.1:9810", port 0
  // for one the system picks). Null with *error when the address is none or cannot be
  // served.
  static std::unique_ptr<MetricsExporter> Start(const std::string& listen, std::string* error,
                                                MetricsOptions options = {});
  ~MetricsExporter();
  MetricsExporter(const MetricsExporter&) = delete;
  MetricsExporter& operator=(const MetricsExporter&) = delete;

  // Serves the exposition at /metrics of `server` (before it starts).
  void ServeOn(HttpServer& server);
  // The port of its own server (the one chosen when port 0 was asked for); 0 without one.
  int Port() const;

  // Makes the modem's series (down, no frames) before its first update.
  void AddModem(const std::string& modem);
  // Takes every series of the modem away (a modem no longer watched); the fleet's totals
  // keep what it counted.
  void RemoveModem(const std::string& modem);
  // The modem's frames named another model than its frames before.
  void IdentityChanged(const std::string& modem);
  // A reload of the configuration succeeded (at wall time timeSeconds) or failed.
  void ConfigReloaded(bool succeeded, double timeSeconds);
  // A frame fetched; `repeated` when its bytes were those of the modem's previous frame.
  void Frame(const FrameRecord& record, bool repeated);
  void Failure(const std::string& modem, FailureReason reason);
  void FetchDuration(const std::string& modem, double seconds);
  void Up(const std::string& modem, bool up);

  // True once every modem it was given has had its first attempt end (a frame or a failure),
  // a modem removed before then no longer waited for; it stays true after that, whatever
  // modems come later (a reload's among them).
  bool EveryModemAttempted() const;

  // Series written after the exporter's own at every scrape (before the server starts).
  void AddSource(Source source);

  // The exposition text, as a scrape would read it.
  std::string Text() const;
  // The same into *out (its capacity kept), for a caller that keeps a buffer.
  void WriteText(std::string* out) const;
  // The registry the exposition also writes, for series of other parts (the history's).
  prometheus::Registry& Registry() { return *registry; }

 private:
  struct Series;
  struct Buckets;

  Series& SeriesOf(const std::string& modem);  // with `lock` held
  void Attempted(Series& series);              // with `lock` held
  void WriteOwn(ExpositionWriter& writer) const;

  const MetricsOptions options;
  std::shared_ptr<prometheus::Registry> registry;
  std::unique_ptr<HttpServer> server;  // of Start only
  std::map<std::string, std::unique_ptr<Series>> modems;
  // The series in name order, made again at the scrape after a modem came or went: a scrape
  // walks it once a family, and a walk of a vector is quicker than one of the map.
  mutable std::vector<const Series*> ordered;
  mutable bool reorder = false;
  // Each family's samples while a scrape writes them, kept for the next scrape's capacity.
  static constexpr std::size_t kModemFamilies = 11;
  mutable std::array<std::string, kModemFamilies> parts;
  std::vector<std::uint64_t> fleetFailures;
  std::unique_ptr<Buckets> fleetDuration;
  bool reloadOk = true;      // the configuration was loaded at start, just before
  double reloadTimeSeconds;  // when it last loaded
  std::size_t awaitingFirstAttempt = 0;
  bool everyAttempted = false;
  std::vector<Source> sources;
  mutable std::atomic<std::size_t> lastSize{0};
  mutable std::mutex lock;
};

}
