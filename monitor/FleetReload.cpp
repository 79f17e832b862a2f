/*
 * Gathers a fleet's modems and passwords and turns a re-read of them into a change to the running
 * loop and collector. GatherModems and ReadCredentials give complete results or an error,
 * FitsOpenFiles weighs the new size against the descriptor limit, and FleetReloadStep chains them
 * into one step that touches nothing until all three have passed. Reloader runs such steps in turn
 * and passes each outcome to the log and the combined one to the exporter.
 */
#include "monitor/FleetReload.h"

#include "monitor/Collector.h"
#include "monitor/Credentials.h"
#include "monitor/FleetChange.h"
#include "monitor/Log.h"
#include "monitor/MetricsExporter.h"
#include "monitor/ModemList.h"
#include "monitor/TimeText.h"

namespace monitor {

bool GatherModems(const ModemSource& source, std::vector<FleetModem>* out, std::string* error) {
  std::vector<ModemEntry> entries;
  if (!ModemsFromAddresses(source.addresses, &entries, error)) return false;
  if (!source.modemsFile.empty()) {
    std::vector<ModemEntry> listed;
    if (!ReadModemList(source.modemsFile, &listed, error)) {
      *error = "--modems: " + *error;
      return false;
    }
    for (ModemEntry& entry : listed) {
      // The shard test comes first, so a modem of another shard is dropped before its name is
      // compared with anything.
      if (!InShard(entry.name, source.shard)) continue;
      // Compares with the command line's modems and with the file's entries already taken, since
      // names must be unique: the fleet is reported by name.
      for (const ModemEntry& known : entries) {
        if (known.name == entry.name) {
          *error = "--modems: modem name used twice: " + entry.name;
          return false;
        }
      }
      entries.push_back(std::move(entry));
    }
  }
  std::vector<FleetModem> modems;
  modems.reserve(entries.size());
  for (ModemEntry& entry : entries) {
    modems.push_back({std::move(entry.name), std::move(entry.address), std::move(entry.user)});
  }
  *out = std::move(modems);
  return true;
}

bool ReadCredentials(const ModemSource& source, std::shared_ptr<const Credentials>* out,
                     std::string* error) {
  if (source.credentialsFile.empty()) {
    out->reset();
    return true;
  }
  std::unique_ptr<Credentials> read = Credentials::Read(source.credentialsFile, error);
  if (!read) {
    *error = "--credentials: " + *error;
    return false;
  }
  *out = std::move(read);
  return true;
}

Reloader::Reloader(std::string program, MetricsExporter* exporter, Logger& log)
    : program(std::move(program)), exporter(exporter), log(log) {}

void Reloader::Add(Step step) { steps.push_back(std::move(step)); }

bool Reloader::Run() {
  bool all = true;
  for (const Step& step : steps) {
    std::string message;
    const bool took = step(&message);
    const char* what = took ? "reloaded" : "reload failed";
    log.Log(took ? LogLevel::kInfo : LogLevel::kError,
            program + ": " + what + ": " + message + "\n", what, {{"detail", message}});
    // The step has already run when its result is folded in; calling it inside this expression
    // would skip the steps after a first failure.
    all = all && took;
  }
  if (exporter != nullptr) {
    exporter->ConfigReloaded(all, static_cast<double>(WallClockMs()) / 1000.0);
  }
  return all;
}

namespace {

std::string Count(std::size_t n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

bool FitsOpenFiles(std::size_t modems, std::size_t httpConnections, long openFiles,
                   std::string* why) {
  // For example, 100 modems and 8 connections need 100 * 3 + 8 + 64 = 372, so a limit of 256 is
  // refused and one of 1024 passes.
  const std::size_t needed = FleetDescriptorsNeeded(modems, httpConnections);
  if (openFiles < 0 || needed <= static_cast<std::size_t>(openFiles)) return true;
  *why = Count(modems, "modem") +
         (httpConnections > 0
              ? " and the metrics endpoint's " + std::to_string(httpConnections) + " connections"
              : "") +
         " need about " + std::to_string(needed) + " open files; the limit is " +
         std::to_string(openFiles);
  return false;
}

Reloader::Step FleetReloadStep(const ModemSource& source, long openFiles, FleetLoop& loop,
                               Collector& collector, std::size_t httpConnections) {
  return [&source, openFiles, httpConnections, &loop, &collector](std::string* message) {
    // Worded before anything changes, so it counts the modems watched now, not the wanted ones.
    const std::string kept =
        "; the " + Count(loop.ModemCount(), "modem") + " watched stay as they were";
    std::vector<FleetModem> wanted;
    std::shared_ptr<const Credentials> credentials;
    std::string error;
    // Both files are read before either is used, so a bad credentials file also holds back a good
    // modem list.
    if (!GatherModems(source, &wanted, &error) || !ReadCredentials(source, &credentials, &error)) {
      *message = error + kept;
      return false;
    }
    if (!FitsOpenFiles(wanted.size(), httpConnections, openFiles, &error)) {
      *message = error + kept;
      return false;
    }
    const FleetChange change = PlanFleetChange(loop.Modems(), wanted);
    // Passwords are read at each connect, so they are replaced before Apply starts the added
    // modems.
    loop.SetCredentials(std::move(credentials));
    loop.Apply(change);
    // Gets the same change as the loop, planned once against the loop's slots, so that both agree
    // on which modem a slot means.
    collector.Apply(change);
    *message =
        (source.modemsFile.empty() ? std::string("the command line's modems") : source.modemsFile) +
        ": " + std::to_string(change.added.size()) + " added, " +
        std::to_string(change.removed.size()) + " removed, " + std::to_string(change.unchanged) +
        " unchanged";
    return true;
  };
}

}  // namespace monitor
