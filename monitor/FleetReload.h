#pragma once
// What a running monitor reads again when it is asked to (SIGHUP; the unit's ExecReload=):
// a list of reload steps, each the re-reading of one part of its configuration. The modems
// step reads the modems file (and the credentials file) again and applies the change to the
// fleet loop and the collector: modems added start, modems removed stop and their series
// go, every unchanged modem keeps its session. A step that fails keeps what it had, and the
// reload as a whole is then a failure: it is told on standard error (an error in the
// structured log; a step that took its file is told at info) and exported as
// savro_config_last_reload_successful 0. Every step runs on the polling thread, between two
// rounds of the loop, so that nothing it changes is in use while it changes it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/FleetLoop.h"
#include "monitor/Shard.h"

namespace monitor {

class Collector;
class Credentials;
class Logger;
class MetricsExporter;

// Where a run's modems come from: the addresses of the command line (each named by itself,
// always watched), then the modems of the file that fall to the shard, logged in with the
// passwords of the credentials file.
struct ModemSource {
  std::vector<std::string> addresses;
  std::string modemsFile;       // "": none
  Shard shard;                  // 1 of 1: every modem of the file
  std::string credentialsFile;  // "": none
};

// The modems of the source. False with *error ("--modems: FILE: line 3: ...", "--modems:
// modem name used twice: NAME"); *out is left alone then.
bool GatherModems(const ModemSource& source, std::vector<FleetModem>* out, std::string* error);

// The credentials of the source (null without a file). False with *error ("--credentials:
// FILE: ...").
bool ReadCredentials(const ModemSource& source, std::shared_ptr<const Credentials>* out,
                     std::string* error);

// Whether `modems` and `httpConnections` fit in `openFiles` descriptors (-1: no limit known);
// false with *why ("N modems [and the metrics endpoint's C connections] need about D open
// files; the limit is L").
bool FitsOpenFiles(std::size_t modems, std::size_t httpConnections, long openFiles,
                   std::string* why);

class Reloader {
 public:
  // One step: true when it took the new configuration, with *message saying what changed;
  // false when it kept the old one, with *message saying why.
  using Step = std::function<bool(std::string* message)>;

  // Told on `log` as "PROGRAM: reloaded: MESSAGE" or "PROGRAM: reload failed: MESSAGE" (in
  // the structured form, msg=reloaded at info or msg="reload failed" at error, with the
  // message as detail); the result goes to the exporter when there is one.
  Reloader(std::string program, MetricsExporter* exporter, Logger& log);

  void Add(Step step);
  // Runs every step in the order added (all of them, even after a failure). True when every
  // step succeeded (also when there is none).
  bool Run();

 private:
  std::string program;
  MetricsExporter* exporter;
  Logger& log;
  std::vector<Step> steps;
};

// The modems step of a running fleet. A new list whose modems, beside the metrics
// endpoint's httpConnections, need more open files than openFiles (-1: no limit known) is
// refused. The source, loop and collector must outlive it.
Reloader::Step FleetReloadStep(const ModemSource& source, long openFiles, FleetLoop& loop,
                               Collector& collector, std::size_t httpConnections = 0);

}  // namespace monitor
