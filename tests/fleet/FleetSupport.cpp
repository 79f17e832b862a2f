/*
 * Starts the simulator and the monitor as child processes for the fleet tests and turns their text
 * output into records that can be counted. A test usually builds a SimFleet first, because the
 * modems file it names is what the monitor is then given. Frame lines and arrival lines go through
 * the two parsers, and MonitorAndSim answers its questions from the vectors gathered so far,
 * reading nothing itself. Ports are picked by the system, so they are learnt from what the
 * children write.
 */
#include "FleetSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/ftp/NetSocket.h"

namespace {

// Set before main: the monitors these tests start read a settings file of this program's own
// (none, unless a test writes one), never the user's.
struct Environment {
  // Holds the process id, so test programs running at the same time do not share a settings file.
  std::string registry;
  Environment() {
    registry = (std::filesystem::temp_directory_path() /
                ("savro-fleet-tests-" + std::to_string(::getpid()) + ".reg"))
                   .string();
    ::setenv("SAVRO_REGISTRY", registry.c_str(), 1);
  }
  ~Environment() {
    std::error_code ignored;
    std::filesystem::remove(registry, ignored);
    std::filesystem::remove(registry + ".lock", ignored);
  }
} environment;

}  // namespace

SimFleet::SimFleet(const std::string& folder, int modems, const std::vector<std::string>& options)
    : modemsFile(folder + "/modems.txt") {
  std::vector<std::string> argv = {BuiltProgram("sim/savro-modem-sim"),
                                   "--listen",
                                   "127.0.0.1:0",
                                   "--quiet",
                                   "--exit-with-parent",
                                   "--modems",
                                   std::to_string(modems),
                                   "--modems-out",
                                   modemsFile};
  argv.insert(argv.end(), options.begin(), options.end());
  process = std::make_unique<ChildProcess>(argv);
  // The simulator is asked for one address per modem; an empty one ends the loop early, leaving
  // addresses shorter than modems, which callers check before indexing it.
  for (int k = 0; k < modems; ++k) {
    const std::string address = ListeningAddress(*process);
    if (address.empty()) break;
    addresses.push_back(address);
  }
}

// The member order matters: process is declared before address, so the monitor is started before
// its error file is searched for the line.
MetricsMonitor::MetricsMonitor(const std::string& modemsFile, int intervalMs,
                               const std::string& errPath)
    : process(std::make_unique<ChildProcess>(
          std::vector<std::string>{BuiltProgram("tools/savro-monitor"), "--modems", modemsFile,
                                   "--interval-ms", std::to_string(intervalMs), "--metrics-listen",
                                   "127.0.0.1:0"},
          errPath)),
      address(TextAfterInFile(errPath, "savro-monitor: listening on ", 10000)) {}

bool ParseFleetLine(const std::string& line, bool timed, FleetLine* out) {
  std::vector<std::string> f;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
  // A leading time shifts every field by one: untimed, modem is f[0], frame f[1], modulation f[3]
  // and evm f[4]; f[2], the model, is not kept.
  const std::size_t at = timed ? 1 : 0;
  if (f.size() < at + 5) return false;
  try {
    // Converted before anything else is stored, so a line with no number here, such as a heading,
    // leaves *out untouched.
    out->frame = std::stol(f[at + 1]);
  } catch (...) {
    return false;
  }
  out->modem = f[at];
  out->modulation = f[at + 3];
  out->evm = f[at + 4];
  return true;
}

int Shell(const std::string& command, std::string* output, int timeoutMs) {
  ChildProcess shell({"/bin/sh", "-c", command});
  return shell.Finish(output, timeoutMs);
}

int MonitorPort(const std::string& errPath, int timeoutMs) {
  return std::atoi(
      TextAfterInFile(errPath, "savro-monitor: listening on 127.0.0.1:", timeoutMs).c_str());
}

std::string ScrapeMetrics(int port) {
  std::string body;
  // The curl limit of 10 s is below the shell's 15 s, so curl gives up first and its status tells
  // of the failure.
  const int status = Shell(
      "curl -sS --max-time 10 http://127.0.0.1:" + std::to_string(port) + "/metrics", &body, 15000);
  return status == 0 ? body : "";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ParseArrival(const std::string& line, Arrival* out) {
  const std::size_t colon = line.find(": session ");
  const std::size_t at = line.find(": RETR savro: at ");
  if (colon == std::string::npos || at == std::string::npos || at < colon) return false;
  try {
    // The markers are 10 and 17 characters long. In "sim-3: session 1: RETR savro: at 123456789"
    // colon is 5 and at is 16, so the session is the 1 character from 15 and the time starts at
    // 33.
    out->session = std::stoi(line.substr(colon + 10, at - colon - 10));
    out->atMs = std::stoll(line.substr(at + 17));
  } catch (...) {
    return false;
  }
  out->modem = line.substr(0, colon);
  return true;
}

long MonitorAndSim::FramesOf(const std::string& modem, std::size_t from) const {
  long n = 0;
  for (std::size_t k = from; k < frames.size(); ++k) n += frames[k].modem == modem ? 1 : 0;
  return n;
}

std::set<int> MonitorAndSim::SessionsOf(const std::string& simModem) const {
  std::set<int> sessions;
  for (const Arrival& a : arrivals) {
    if (a.modem == simModem) sessions.insert(a.session);
  }
  return sessions;
}
