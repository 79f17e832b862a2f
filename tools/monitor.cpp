// savro-monitor ADDRESS...: real-time update without a window, for logging, scripts and a
// hub's monitoring. One modem is watched as the window watches it (connect, a frame at once
// and then every --interval-ms, the run ends when it is lost); several, or a service with
// metrics or a history, are driven by the fleet loop, each reconnected with backoff. Every
// frame goes through the collector (line, saved bytes, exporter, history). A failure is
// reported with the window's own words and then the reason; SIGINT and SIGTERM end it at
// once, even inside a wait. --report prints a history's summary and needs no modem.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <vector>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "link/FrameTap.h"
#include "link/LinkFailure.h"
#include "link/LinkSettings.h"
#include "monitor/Collector.h"
#include "monitor/FleetLoop.h"
#include "monitor/HistoryReport.h"
#include "monitor/HistoryWriter.h"
#include "monitor/MetricsExporter.h"
#include "monitor/ModemList.h"
#include "monitor/TimeText.h"
#include "platform/LastError.h"
#include "platform/ProcessLimits.h"
#include "platform/ftp/NetSocket.h"
#include "tools/ToolCli.h"

namespace {

constexpr char kProgram[] = "savro-monitor";

const char kUsage[] =
    "Usage: savro-monitor [OPTION]... [--] ADDRESS...\n"
    "  or:  savro-monitor [OPTION]... --modems FILE\n"
    "  or:  savro-monitor --report FILE [--since TIME] [--modem NAME] [--limit DB]\n"
    "Watches modems without a window: connects to each as the program does, reads a frame\n"
    "at once and then one every interval, and prints a line per frame on standard output.\n"
    "\n"
    "ADDRESS is a host name or an IP address, optionally with :PORT ([IPv6]:PORT for IPv6);\n"
    "the port is 21 when none is given. The login is the modem's (user rdx7310, no password)\n"
    "unless the settings file names FtpUser and FtpPassword, read at each connect.\n"
    "\n"
    "One modem alone is watched as the program does: when it cannot be reached or is lost,\n"
    "the run ends (status 2). Several modems, or one with --metrics-listen or --history (a\n"
    "service), are each polled on a connection of their own, all from one thread; a modem\n"
    "that fails is told on standard error, counted by its reason and connected again after\n"
    "1 s, doubling up to 60 s (with jitter), while the others go on.\n"
    "\n"
    "The fields of a line, separated by tabs, are in this order:\n"
    "  time        with --timestamps: when the frame came, ISO-8601 in UTC with\n"
    "              milliseconds (2026-12-20T22:37:19.123Z)\n"
    "  modem       with several modems: the modem's name\n"
    "  frame       the frame's number, from 1 (for each modem)\n"
    "  model       the modem model the frame names\n"
    "  modulation  the modulation the frame names\n"
    "  evm         the EVM in dB (%.4f; '-' for NONE, 'inf' on ideal points, -1.0000 when\n"
    "              the model has no constellation for the modulation)\n"
    "  min max mean  with --stats: the running minimum, maximum and smoothed mean of the EVM\n"
    "With --format jsonl each line is a JSON object instead: time, modem, frame, model,\n"
    "modulation, evm_db (null for NONE), with --stats evm_min_db, evm_max_db, evm_mean_db,\n"
    "and the analysis figures evm_pct, mer_db, peak_evm_pct, peak_index, i_offset,\n"
    "q_offset, gain_imbalance_db, skew_deg, clipped where they apply; an infinite value is\n"
    "null.\n"
    "\n"
    "Options:\n"
    "  --modems FILE    the modems to watch, one a line: ADDRESS [NAME] (the name is the\n"
    "                   address when none is given; '#' starts a comment); with addresses\n"
    "                   on the command line too, all of them are watched\n"
    "  --interval-ms N  time between reads, in milliseconds (1000)\n"
    "  --count N        stop after N frames of each modem (default: until interrupted)\n"
    "  --stats          statistics from the first frame on: adds min, max and mean\n"
    "  --timestamps     starts each line with the time of its frame\n"
    "  --header         prints a first line that names the columns (TSV only)\n"
    "  --format F       tsv (the default) or jsonl\n"
    "  --save DIR       also writes each frame's bytes to DIR/frame-000001.bin, ..., and\n"
    "                   its name and time to DIR/frames.tsv (path<TAB>time); with several\n"
    "                   modems into DIR/NAME/ (a '/' in NAME, or a leading '.', written '_').\n"
    "                   The folders are made when they do not exist\n"
    "  --metrics-listen ADDR:PORT\n"
    "                   serves Prometheus metrics over HTTP at /metrics (savro_evm_db,\n"
    "                   savro_mer_db, savro_modem_up, ... by modem); with PORT 0 on a\n"
    "                   port the system picks, named on standard error in the line\n"
    "                   'savro-monitor: metrics listening on ADDR:PORT'\n"
    "  --history FILE   keeps every frame's figures in an SQLite database (made when it\n"
    "                   does not exist), written in batches off the polling path\n"
    "  --retain DAYS    with --history: deletes frames older than DAYS, at start and hourly\n"
    "  --pipeline-retr  with several modems or as a service: sends PORT and RETR together,\n"
    "                   before the 200, saving one round trip a frame where the modem takes\n"
    "                   it (the simulator and pyftpdlib do; the window never does)\n"
    "  --timeout-ms N   the deadline of each read of a frame, and of connecting with the\n"
    "                   login, in milliseconds (default: the settings' FetchTimeoutMs, else\n"
    "                   5000, and ConnectTimeoutMs, else 10000); a single wait for the\n"
    "                   modem within them still ends after 5000 ms of silence\n"
    "  --help           prints this help and exits\n"
    "  --version        prints the version and exits\n"
    "  --               ends the options: what follows are addresses\n"
    "\n"
    "Reports of a history file:\n"
    "  --report FILE    prints a TSV table, one row per modem under the header\n"
    "                   modem frames first last best_db worst_db mean_db minutes_below\n"
    "                   (best the highest EVM, worst the lowest, the mean over the linear\n"
    "                   error power in dB; frames without a constellation left out)\n"
    "  --since TIME     only frames from TIME on (2026-12-20, 2026-12-20T22:37Z or\n"
    "                   2026-12-20T22:37:19.123Z, UTC)\n"
    "  --modem NAME     only the modem NAME\n"
    "  --limit DB       minutes_below: the minutes between consecutive frames both below DB\n"
    "                   (a gap of more than three intervals not counted; '-' without it)\n"
    "\n"
    "When a modem cannot be reached, standard error gets \"Unable to Connect to the ftp\n"
    "server.\", and when the connection is lost \"Lost ftp connection to the modem.\"; the\n"
    "next line, \"reason: ADDRESS: WHAT\", says what happened: connection refused, timed\n"
    "out connecting, no greeting, login refused, name not found, address not valid, port\n"
    "out of range, data connection not made, reply too long, timed out, connection closed\n"
    "by the modem, refused by the server, the frame was too short, ...; followed by the\n"
    "server's reply where it is the reason, with control characters escaped. With several\n"
    "modems, or as a service, both lines start with the modem's name and \": \".\n"
    "\n"
    "SIGINT and SIGTERM end the run at once, even in the middle of a wait: the connections\n"
    "are closed, the lines printed so far flushed and the history committed.\n"
    "\n"
    "The open-file limit is raised to its hard limit at start (each modem needs about three\n"
    "descriptors).\n"
    "\n"
    "Exit status:\n"
    "  0   the count was reached, or SIGINT or SIGTERM ended the run, or the report was\n"
    "      printed\n"
    "  1   a frame could not be saved (--save), the metrics address could not be served,\n"
    "      the history could not be opened, or the report's file could not be read\n"
    "  2   the one modem could not be reached, or the connection to it was lost\n"
    "  64  the command line was wrong (or the modems file, named with its line)\n";

volatile std::sig_atomic_t interrupted = 0;
monitor::FleetLoop* runningLoop = nullptr;

void OnSignal(int) {
  interrupted = 1;
  plat::CancelWaits();
  if (runningLoop != nullptr) runningLoop->Stop();
}

struct MonitorOptions {
  std::vector<std::string> addresses;
  std::string modemsFile;
  long long intervalMs = 1000;
  long long count = -1;
  long long timeoutMs = 0;  // 0: the settings' or the layer's
  bool stats = false;
  bool timestamps = false;
  bool header = false;
  bool json = false;
  bool pipelineRetr = false;
  std::string saveDir;
  std::string metricsListen;
  std::string historyPath;
  long long retainDays = 0;
  bool report = false;
  monitor::ReportOptions reportOptions;
};

// Digits with an optional sign: a number, if not one in range.
bool LooksNumeric(const char* text) {
  if (*text == '-') ++text;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// The number of option `name`, or a usage error naming it.
bool TakeNumber(const char* name, const char* text, long long low, long long high, long long* out,
                int* status) {
  if (cli::ParseNumber(text, low, high, out)) return true;
  *status = cli::UsageError(
      kProgram,
      std::string(name) + (LooksNumeric(text) ? ": out of range: " : ": not a number: ") + text);
  return false;
}

// A finite decimal number, whole or with a fraction and a sign.
bool ParseDecibels(const char* text, double* out) {
  if (*text == '\0' || std::strchr(" \t\n", *text) != nullptr) return false;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool TakesValue(const std::string& name) {
  static const char* const kNames[] = {"--interval-ms", "--count",  "--timeout-ms",     "--save",
                                       "--modems",      "--format", "--metrics-listen", "--history",
                                       "--retain",      "--report", "--since",          "--modem",
                                       "--limit"};
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

// One option with its value; the exit status of a usage error, else -1.
int TakeValue(const std::string& name, const char* value, MonitorOptions* o) {
  constexpr long long kDayMs = 24LL * 3600 * 1000;
  int status = -1;
  if (name == "--save") {
    o->saveDir = value;
  } else if (name == "--modems") {
    o->modemsFile = value;
  } else if (name == "--format") {
    if (std::strcmp(value, "tsv") != 0 && std::strcmp(value, "jsonl") != 0) {
      return cli::UsageError(kProgram, "--format: not tsv or jsonl: " + cli::EscapeName(value));
    }
    o->json = std::strcmp(value, "jsonl") == 0;
  } else if (name == "--metrics-listen") {
    o->metricsListen = value;
  } else if (name == "--history") {
    o->historyPath = value;
  } else if (name == "--retain") {
    (void)TakeNumber(name.c_str(), value, 1, 100000, &o->retainDays, &status);
  } else if (name == "--report") {
    o->report = true;
    o->reportOptions.path = value;
  } else if (name == "--since") {
    o->reportOptions.haveSince = monitor::ParseUtcMs(value, &o->reportOptions.sinceMs);
    if (!o->reportOptions.haveSince) {
      return cli::UsageError(kProgram, "--since: not a time: " + cli::EscapeName(value));
    }
  } else if (name == "--modem") {
    o->reportOptions.modem = value;
  } else if (name == "--limit") {
    o->reportOptions.haveLimit = ParseDecibels(value, &o->reportOptions.limitDb);
    if (!o->reportOptions.haveLimit) {
      return cli::UsageError(kProgram, "--limit: not a number: " + cli::EscapeName(value));
    }
  } else if (name == "--interval-ms") {
    (void)TakeNumber(name.c_str(), value, 0, kDayMs, &o->intervalMs, &status);
  } else if (name == "--count") {
    (void)TakeNumber(name.c_str(), value, 0, 0x7FFFFFFFFFFFFFFFLL, &o->count, &status);
  } else {
    (void)TakeNumber(name.c_str(), value, 1, kDayMs, &o->timeoutMs, &status);
  }
  return status;
}

// What the options ask for together; the exit status of a usage error, else -1.
int CheckTogether(const MonitorOptions& o, const std::vector<std::string>& given) {
  const auto gave = [&](const char* name) {
    for (const std::string& g : given) {
      if (g == name) return true;
    }
    return false;
  };
  if (o.report) {
    if (!o.addresses.empty() || !o.modemsFile.empty()) {
      return cli::UsageError(kProgram, "--report: reads a history, not modems");
    }
    return -1;
  }
  for (const char* name : {"--since", "--modem", "--limit"}) {
    if (gave(name)) return cli::UsageError(kProgram, std::string(name) + ": only with --report");
  }
  if (gave("--retain") && o.historyPath.empty()) {
    return cli::UsageError(kProgram, "--retain: only with --history");
  }
  if (o.addresses.empty() && o.modemsFile.empty()) {
    return cli::UsageError(kProgram, "no modem address given");
  }
  return -1;
}

// -1 when the run is to go on, else the exit status (after --help, --version, a usage error).
int ParseArgs(int argc, char** argv, MonitorOptions* o) {
  bool optionsEnded = false;
  std::vector<std::string> given;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      o->addresses.emplace_back(arg);
      continue;
    }
    const std::string name = arg;
    if (name == "--") {
      optionsEnded = true;
    } else if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (name == "--version") {
      cli::PrintVersion(kProgram);
      return 0;
    } else if (name == "--stats") {
      o->stats = true;
    } else if (name == "--timestamps") {
      o->timestamps = true;
    } else if (name == "--header") {
      o->header = true;
    } else if (name == "--pipeline-retr") {
      o->pipelineRetr = true;
    } else if (TakesValue(name)) {
      if (k + 1 >= argc) return cli::UsageError(kProgram, name + ": needs a value");
      const int status = TakeValue(name, argv[++k], o);
      if (status >= 0) return status;
      given.push_back(name);
    } else {
      return cli::UsageError(kProgram, "unknown option: " + name);
    }
  }
  return CheckTogether(*o, given);
}

int PrintReport(const MonitorOptions& o) {
  std::string text;
  std::string error;
  if (!monitor::WriteReport(o.reportOptions, &text, &error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return cli::FinishOutput(kProgram) ? 0 : 1;
}

// The modems of the command line and of --modems FILE, in that order; false with the reason
// told as a usage error when the file is refused or a name is given twice.
bool GatherModems(const MonitorOptions& o, std::vector<monitor::FleetModem>* out) {
  std::vector<monitor::ModemEntry> entries;
  std::string error;
  if (!monitor::ModemsFromAddresses(o.addresses, &entries, &error)) {
    (void)cli::UsageError(kProgram, error);
    return false;
  }
  if (!o.modemsFile.empty()) {
    std::vector<monitor::ModemEntry> listed;
    if (!monitor::ReadModemList(o.modemsFile, &listed, &error)) {
      (void)cli::UsageError(kProgram, "--modems: " + error);
      return false;
    }
    for (monitor::ModemEntry& entry : listed) {
      for (const monitor::ModemEntry& known : entries) {
        if (known.name == entry.name) {
          (void)cli::UsageError(kProgram, "--modems: modem name used twice: " + entry.name);
          return false;
        }
      }
      entries.push_back(std::move(entry));
    }
  }
  for (monitor::ModemEntry& entry : entries) {
    out->push_back({std::move(entry.name), std::move(entry.address)});
  }
  return true;
}

// The bytes of the frame the single session fetched last, before the scope decoded them.
struct LastBytes {
  unsigned char bytes[kLongFrameBytes] = {};
  int length = 0;
};

void KeepFrame(void* context, const unsigned char* bytes, int length) {
  auto* last = static_cast<LastBytes*>(context);
  last->length = std::min(length, kLongFrameBytes);
  std::memcpy(last->bytes, bytes, static_cast<std::size_t>(last->length));
}

// Sleeps until `when`, waking early on an interrupt.
void SleepUntil(std::chrono::steady_clock::time_point when) {
  while (!interrupted && std::chrono::steady_clock::now() < when) {
    const auto slice = std::min(when - std::chrono::steady_clock::now(),
                                std::chrono::steady_clock::duration(std::chrono::milliseconds(20)));
    std::this_thread::sleep_for(slice);
  }
}

// The window's message, then what happened, from the last-error value and the server's reply.
// Read before anything else is asked of the layer.
void ReportFailure(const char* message, const char* address, bool connecting) {
  const DWORD error = plat::GetLastError();
  char reply[1024] = "";
  DWORD error2 = 0;
  DWORD length = sizeof reply;
  if (!plat::InternetGetLastResponseInfoA(&error2, reply, &length)) reply[0] = '\0';
  const LinkFailure failure = DescribeLinkFailure(error, connecting);
  std::string line = std::string("reason: ") + address + ": " + failure.text;
  if (failure.showsServerReply && reply[0] != '\0') line += ": " + EscapeServerText(reply);
  std::fprintf(stderr, "%s\n%s\n", message, line.c_str());
}

void SetDeadlines(const MonitorOptions& o, const CScope& scope) {
  if (o.timeoutMs <= 0) return;
  const DWORD ms = static_cast<DWORD>(o.timeoutMs);
  plat::InternetSetOptionA(scope.hSession, plat::INTERNET_OPTION_LOGIN_DEADLINE_MS, &ms, sizeof ms);
  plat::InternetSetOptionA(scope.hSession, plat::INTERNET_OPTION_FETCH_DEADLINE_MS, &ms, sizeof ms);
}

// The record of the frame the scope decoded last.
monitor::FrameRecord ScopeRecord(const CScope& scope, bool stats, bool figures) {
  monitor::FrameRecord record;
  monitor::SetFormatNames(scope.formatCode, &record);
  record.evmDb = scope.evmDb;
  record.haveStats = stats;
  record.evmMinDb = scope.evmMinDb;
  record.evmMaxDb = scope.evmMaxDb;
  record.evmMeanDb = scope.evmAvgDb;
  if (figures) {
    monitor::AddFigures(scope.formatCode, scope.iSamples.GetValues(), scope.qSamples.GetValues(),
                        scope.iSamples.GetCount(), &record);
  }
  return record;
}

// One modem, as the window watches it: the run ends when it cannot be reached or is lost.
int WatchOne(const MonitorOptions& o, const std::string& address, monitor::Collector& collector) {
  CScope scope(nullptr);
  LastBytes last;
  SetFrameTap(KeepFrame, &last);
  scope.address = address.c_str();
  SetDeadlines(o, scope);
  if (!scope.Connect()) {
    if (interrupted) return 0;
    ReportFailure("Unable to Connect to the ftp server.", address.c_str(), true);
    return 2;
  }
  auto next = std::chrono::steady_clock::now();
  for (long long frame = 1; (o.count < 0 || frame <= o.count) && !interrupted; ++frame) {
    if (frame > 1) SleepUntil(next);
    if (interrupted) break;
    next += std::chrono::milliseconds(o.intervalMs);
    plat::SetLastError(plat::ERROR_SUCCESS);
    const auto started = std::chrono::steady_clock::now();
    if (!scope.FetchFrame()) {
      if (interrupted) break;
      ReportFailure("Lost ftp connection to the modem.", address.c_str(), false);
      scope.Disconnect();
      return 2;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (o.stats && frame == 1) scope.EnableStats();
    collector.Accept(0, ScopeRecord(scope, o.stats, o.json), last.bytes,
                     static_cast<std::size_t>(last.length), took.count());
  }
  scope.Disconnect();
  SetFrameTap(nullptr, nullptr);
  return 0;
}

// Many modems (or one as a service) from one thread, until the count or a signal.
int WatchFleet(const MonitorOptions& o, std::vector<monitor::FleetModem> modems,
               monitor::Collector& collector) {
  monitor::FleetOptions options;
  options.intervalMs = o.intervalMs;
  ReadLinkDeadlines(&options.timeouts);
  if (o.timeoutMs > 0) {
    options.timeouts.loginMs = static_cast<int>(o.timeoutMs);
    options.timeouts.fetchMs = static_cast<int>(o.timeoutMs);
  }
  options.seed = static_cast<std::uint64_t>(monitor::WallClockMs());
  options.pipelineRetr = o.pipelineRetr;
  monitor::FleetLoop loop(std::move(modems), options, collector);
  runningLoop = &loop;
  bool ok = true;
  while (ok && !interrupted && !collector.Done()) ok = loop.RunOnce(200);
  runningLoop = nullptr;
  if (!ok && !interrupted) {
    std::fprintf(stderr, "%s: the fleet loop could not be set up\n", kProgram);
    return 1;
  }
  return 0;
}

int Watch(const MonitorOptions& o, std::vector<monitor::FleetModem> modems) {
  const bool service = !o.metricsListen.empty() || !o.historyPath.empty();
  std::unique_ptr<monitor::MetricsExporter> exporter;
  std::unique_ptr<monitor::HistoryWriter> history;
  std::string error;
  if (!o.metricsListen.empty()) {
    exporter = monitor::MetricsExporter::Start(o.metricsListen, &error);
    if (!exporter) {
      std::fprintf(stderr, "%s: --metrics-listen: %s: %s\n", kProgram, o.metricsListen.c_str(),
                   error.c_str());
      return 1;
    }
    // Port 0 asked the system for one: a caller learns which to point a scraper at.
    const std::size_t colon = o.metricsListen.rfind(':');
    if (colon != std::string::npos &&
        o.metricsListen.compare(colon + 1, std::string::npos, "0") == 0) {
      std::fprintf(stderr, "%s: metrics listening on %s:%d\n", kProgram,
                   o.metricsListen.substr(0, colon).c_str(), exporter->Port());
    }
  }
  if (!o.historyPath.empty()) {
    monitor::HistoryOptions options;
    options.retainDays = static_cast<int>(o.retainDays);
    history = monitor::HistoryWriter::Open(o.historyPath, options, &error);
    if (!history) {
      std::fprintf(stderr, "%s: --history: %s\n", kProgram, error.c_str());
      return 1;
    }
  }
  monitor::CollectorOptions options;
  options.columns = {o.timestamps, modems.size() > 1, o.stats};
  options.json = o.json;
  options.saveDir = o.saveDir;
  options.intervalMs = o.intervalMs;
  options.count = o.count;
  const bool single = modems.size() == 1 && !service;
  const std::string address = modems.front().address;
  monitor::Collector collector(modems, options, exporter.get(), history.get(), stdout, stderr);
  if (o.header) collector.PrintHeader();
  const int status =
      single ? WatchOne(o, address, collector) : WatchFleet(o, std::move(modems), collector);
  if (history) (void)history->Flush(10000);
  std::fflush(stdout);
  return status == 0 && collector.SaveFailed() ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  MonitorOptions options;
  const int parsed = ParseArgs(argc, argv, &options);
  if (parsed >= 0) return parsed;
  if (options.report) return PrintReport(options);
  std::vector<monitor::FleetModem> modems;
  if (!GatherModems(options, &modems)) return cli::kExitUsage;
  (void)plat::RaiseOpenFileLimit();
  plat::PrepareCancelWaits();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return Watch(options, std::move(modems));
}
