#pragma once
// The simulated modem (savro-modem-sim) run as a child process on an ephemeral loopback port,
// with its uploads in a folder of the test's own. Stopped with SIGTERM when destroyed.
#include <string>
#include <vector>

class ModemSim {
 public:
  // Starts the simulator with `options` after --listen and --upload-dir; address() is empty
  // when it did not start within ten seconds.
  ModemSim(const std::string& uploadDir, const std::vector<std::string>& options);
  ~ModemSim();
  ModemSim(const ModemSim&) = delete;
  ModemSim& operator=(const ModemSim&) = delete;

  // "127.0.0.1:port".
  const std::string& address() const { return listening; }
  // What the modem holds for a target, and whether it holds anything.
  std::string Uploaded(const std::string& target) const;
  bool HasUpload(const std::string& target) const;
  // The names of the files the modem took.
  std::vector<std::string> Uploads() const;

 private:
  std::string uploadDir;
  std::string listening;
  int pid = -1;
  int output = -1;
};
