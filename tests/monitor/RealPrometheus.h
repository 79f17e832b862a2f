#pragma once
// A real Prometheus for a test (Debian's prometheus package): it scrapes one target every
// second and listens on a loopback port the system picks, which its log names; its
// configuration, storage and log are in the test's folder.
#include <memory>
#include <string>

#include "ChildProcess.h"

struct RealPrometheus {
  static bool Installed();
  // `job`: more lines of the scrape job, indented by four spaces (its scheme, tls_config,
  // basic_auth, ...).
  RealPrometheus(const std::string& folder, const std::string& target, const std::string& job = "");

  int port = 0;  // its query API's; 0 when it did not say where it listens
  std::unique_ptr<ChildProcess> process;
};
