#include "RealPrometheus.h"

#include <unistd.h>

#include <fstream>

#include "platform/ftp/NetSocket.h"

int FreePort() {
  plat::NetAddress any;
  plat::NetSocket probe;
  if (!any.Parse("127.0.0.1", 0) || !probe.Listen(any, 1) || !probe.LocalAddress(&any)) return 0;
  return any.Port();
}

bool RealPrometheus::Installed() { return access("/usr/bin/prometheus", X_OK) == 0; }

RealPrometheus::RealPrometheus(const std::string& folder, const std::string& target,
                               const std::string& job) {
  std::ofstream(folder + "/prometheus.yml") << "global:\n  scrape_interval: 1s\n"
                                               "scrape_configs:\n  - job_name: savro-monitor\n"
                                               "    static_configs:\n      - targets: [\""
                                            << target << "\"]\n"
                                            << job;
  port = FreePort();
  if (port == 0) return;
  process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/prometheus", "--config.file=" + folder + "/prometheus.yml",
                               "--storage.tsdb.path=" + folder + "/data",
                               "--web.listen-address=127.0.0.1:" + std::to_string(port)},
      folder + "/prometheus.log");
}
