/*
 * Runs the installed Prometheus for a test: the constructor writes the configuration, starts the
 * child with its log in the same folder, then waits for the log line that tells the port the
 * system picked. Callers check Installed() first and `port` afterwards, which stays 0 if that line
 * does not come in time.
 */
#include "RealPrometheus.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

// How long Prometheus may take to say where it listens.
constexpr int kStartBoundMs = 30000;

}  // namespace

bool RealPrometheus::Installed() { return access("/usr/bin/prometheus", X_OK) == 0; }

RealPrometheus::RealPrometheus(const std::string& folder, const std::string& target,
                               const std::string& job) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Prometheus starts and reads it. `job` comes last because its lines continue the one
  // scrape job.
  std::ofstream(folder + "/prometheus.yml") << "global:\n  scrape_interval: 1s\n"
                                               "scrape_configs:\n  - job_name: savro-monitor\n"
                                               "    static_configs:\n      - targets: [\""
                                            << target << "\"]\n"
                                            << job;
  const std::string logPath = folder + "/prometheus.log";
  process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/prometheus", "--config.file=" + folder + "/prometheus.yml",
                               "--storage.tsdb.path=" + folder + "/data",
                               "--web.listen-address=127.0.0.1:0"},
      logPath);
  // ... msg="Listening on" address=127.0.0.1:PORT
  const std::string address =
      TextAfterInFile(logPath, "msg=\"Listening on\" address=127.0.0.1:", kStartBoundMs);
  if (!address.empty()) port = std::atoi(address.c_str());
}
