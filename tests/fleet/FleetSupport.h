#pragma once
// What the fleet tests share: simulated fleets, the monitor run as a child with its lines read
// as they come, and the lines taken apart by modem.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RealPrometheus.h"
#include "RefusingPort.h"

// savro-modem-sim --modems N on loopback, with the options given; the modems file it wrote.
struct SimFleet {
  SimFleet(const std::string& folder, int modems, const std::vector<std::string>& options = {});
  std::unique_ptr<ChildProcess> process;
  std::vector<std::string> addresses;
  std::string modemsFile;
};

// savro-monitor watching a modems file as a service, its metrics on a loopback port the
// system picks; its standard error goes to errPath. address: where the metrics are served,
// as the monitor names it ("" when it did not).
struct MetricsMonitor {
  MetricsMonitor(const std::string& modemsFile, int intervalMs, const std::string& errPath);
  std::unique_ptr<ChildProcess> process;
  std::string address;
};

// The TSV line of one frame of several modems: [time] modem frame model modulation evm ...
struct FleetLine {
  std::string modem;
  long frame = 0;
  std::string modulation;
  std::string evm;
};
// False for a line that is not a frame line of several modems (with a time when timed).
bool ParseFleetLine(const std::string& line, bool timed, FleetLine* out);

// Reads the monitor's lines until `enough` says so or timeoutMs pass; each line also into
// *lines. True when enough was reached.
template <typename Enough>
bool ReadUntil(ChildProcess& monitor, std::vector<std::string>* lines, int timeoutMs,
               Enough enough);

// Runs a shell command line; its exit status and output.
int Shell(const std::string& command, std::string* output, int timeoutMs = 20000);

#include "FleetSupport.inl"
