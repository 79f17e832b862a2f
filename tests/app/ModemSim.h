#pragma once
// savro-modem-sim started on an ephemeral loopback port for one test, stopped with it.
#include <sys/types.h>

#include <string>
#include <vector>

class ModemSim {
 public:
  // Extra options (fault switches and the like) come after "--listen 127.0.0.1:0 --quiet".
  explicit ModemSim(const std::vector<std::string>& options = {});
  ~ModemSim();
  ModemSim(const ModemSim&) = delete;
  ModemSim& operator=(const ModemSim&) = delete;

  // "127.0.0.1:PORT" as printed in its first line; empty when it did not start.
  const std::string& Address() const { return address; }
  // Stops the modem (SIGTERM, then SIGKILL when it has not ended within a few seconds): its
  // sessions end in the middle of whatever they were doing.
  void Kill();

 private:
  pid_t pid = -1;
  std::string address;
};
