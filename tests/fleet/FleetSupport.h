#pragma once
// What the fleet tests share: simulated fleets, the monitor run as a child with its lines read
// as they come, and the lines taken apart by modem.
#include <map>
#include <set>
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

// One read of "savro:" as a simulated modem of a fleet run with --arrivals tells it:
//   sim-3: session 1: RETR savro: at 123456789     (the monotonic clock, milliseconds)
struct Arrival {
  std::string modem;
  int session = 0;
  long long atMs = 0;
};
bool ParseArrival(const std::string& line, Arrival* out);

// The monitor's frame lines and the simulator's arrivals, read side by side so that neither
// pipe fills.
struct MonitorAndSim {
  ChildProcess& monitor;
  ChildProcess& sim;
  std::vector<FleetLine> frames;
  std::vector<Arrival> arrivals;

  // Reads both until done() holds (true) or timeoutMs pass (false).
  template <typename Done>
  bool Until(Done done, int timeoutMs);
  // The frame lines of the modem from the index `from` of frames on.
  long FramesOf(const std::string& modem, std::size_t from = 0) const;
  // The sessions a simulated modem's reads came on.
  std::set<int> SessionsOf(const std::string& simModem) const;
};

// Runs a shell command line; its exit status and output.
int Shell(const std::string& command, std::string* output, int timeoutMs = 20000);

// The port in the line "savro-monitor: listening on 127.0.0.1:PORT" that a monitor run with
// --metrics-listen 127.0.0.1:0 writes to its standard error (the file errPath) before it
// polls; 0 when the line is not there within timeoutMs.
int MonitorPort(const std::string& errPath, int timeoutMs = 10000);

// The body of http://127.0.0.1:PORT/metrics, or "" when it cannot be had.
std::string ScrapeMetrics(int port);

// The whole file, or "".
std::string ReadWhole(const std::string& path);

#include "FleetSupport.inl"
