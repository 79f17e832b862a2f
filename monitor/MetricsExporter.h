#pragma once
// Serves the fleet's figures to Prometheus: /metrics on the monitor's HTTP server (the
// registry of prometheus-cpp in its text format), fed with per-modem updates by the
// collector. Every series has the label `modem`:
//   savro_evm_db, savro_mer_db, savro_evm_ratio (EVM % / 100)   last frame with a constellation
//   savro_last_frame_timestamp_seconds                          wall time of the last frame
//   savro_modem_up                                              1 connected and fetching, 0 not
//   savro_frames_total, savro_repeated_frames_total             counters
//   savro_fetch_failures_total{reason}                          every reason, from 0
//   savro_fetch_duration_seconds                                histogram, 10 ms .. 10 s
//   savro_modem_info{model,modulation}                          1, for the current pair only
//   savro_modem_identity_changes_total                          frames naming another model
// and, without labels, the monitor's own:
//   savro_config_last_reload_successful                         1 when the last reload took
//   savro_config_last_reload_success_timestamp_seconds          when the configuration last
//                                                               loaded (at start, or a reload)
// A frame without a constellation removes the EVM, ratio and MER series of its modem until a
// frame with one comes; a frame without an MER figure removes the MER series. An infinite EVM
// (ideal points) is exported as +Inf, its ratio as 0. Safe to call from any thread.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "monitor/FailureReason.h"
#include "monitor/FrameRecord.h"

namespace prometheus {
class Gauge;
class Registry;
}

namespace monitor {

class HttpServer;

class MetricsExporter {
 public:
  // The exposition's media type, as Prometheus asks for it.
  static constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";

  // An exporter not yet served: ServeOn puts it on a server.
  MetricsExporter();
  // An exporter with a plain HTTP server of its own on `listen` ("127.0.0.1:9810", port 0
  // for one the system picks). Null with *error when the address is none or cannot be
  // served.
  static std::unique_ptr<MetricsExporter> Start(const std::string& listen, std::string* error);
  ~MetricsExporter();
  MetricsExporter(const MetricsExporter&) = delete;
  MetricsExporter& operator=(const MetricsExporter&) = delete;

  // Serves the exposition at /metrics of `server` (before it starts).
  void ServeOn(HttpServer& server);
  // The port of its own server (the one chosen when port 0 was asked for); 0 without one.
  int Port() const;

  // Makes the modem's series (down, no frames, no failures) before its first update.
  void AddModem(const std::string& modem);
  // Takes every series of the modem away (it is no longer watched).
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

  // The exposition text, as a scrape would read it.
  std::string Text() const;
  // The registry the exposition is made from, for series of other parts (the history's).
  prometheus::Registry& Registry() { return *registry; }

 private:
  struct Families;
  struct Series;

  Series& SeriesOf(const std::string& modem);  // with `lock` held
  void ShowEvm(Series& series, const FrameRecord& record);
  void ShowInfo(Series& series, const FrameRecord& record);

  std::shared_ptr<prometheus::Registry> registry;
  std::unique_ptr<Families> families;
  std::unique_ptr<HttpServer> server;  // of Start only
  prometheus::Gauge* reloadOk;
  prometheus::Gauge* reloadTime;
  std::map<std::string, std::unique_ptr<Series>> modems;
  mutable std::mutex lock;
};

}
