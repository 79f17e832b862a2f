// savro-monitor ADDRESS...: real-time update without a window, for logging, scripts and a
// hub's monitoring. One modem is watched as the window watches it (connect, a frame at once
// and then every --interval-ms, the run ends when it is lost); several, or a service with
// metrics or a history, are driven by the fleet loop, each reconnected with backoff. Every
// frame goes through the collector (line, saved bytes, exporter, history). A failure is
// reported with the window's own words and then the reason; SIGINT, SIGTERM and SIGHUP end
// it at once, even inside a wait. --report prints a history's summary and needs no modem.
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
#include "monitor/HistoryMetrics.h"
#include "monitor/HistoryReport.h"
#include "monitor/HistoryWriter.h"
#include "monitor/HttpServer.h"
#include "monitor/MetricsExporter.h"
#include "monitor/ModemList.h"
#include "monitor/TimeText.h"
#include "monitor/WebConfig.h"
#include "monitor/WebView.h"
#include "platform/LastError.h"
#include "platform/ListenAddress.h"
#include "platform/ProcessLimits.h"
#include "platform/StopSignals.h"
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
    "1 s, doubling up to 60 s (with jitter), while the others go on; the delay starts over\n"
    "only with a frame (a login alone does not).\n"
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
    "q_offset, i_offset_se, q_offset_se, gain_imbalance_db, skew_deg, clipped where they\n"
    "apply (those of savro-evm --metrics); an infinite value is null.\n"
    "\n"
    "Options:\n"
    "  --modems FILE    the modems to watch, one a line: ADDRESS [NAME] (the name is the\n"
    "                   address when none is given; valid UTF-8 without control\n"
    "                   characters; '#' starts a comment); with addresses on the command\n"
    "                   line too, all of them are watched\n"
    "  --interval-ms N  time between reads, in milliseconds (1000)\n"
    "  --count N        stop after N frames of each modem (default: until interrupted)\n"
    "  --stats          statistics from the first frame on: adds min, max and mean\n"
    "  --timestamps     starts each line with the time of its frame\n"
    "  --header         prints a first line that names the columns (TSV only)\n"
    "  --format F       tsv (the default) or jsonl\n"
    "  --save DIR       also writes each frame's bytes to DIR/frame-000001.bin, ..., and\n"
    "                   its name and time to DIR/frames.tsv (path<TAB>time); with several\n"
    "                   modems into DIR/NAME/ (a '/' in NAME, or a leading '.', written '_').\n"
    "                   The folders are made when they do not exist; in a folder that holds\n"
    "                   frames already, the numbers go on after the highest of them\n"
    "  --metrics-listen HOST:PORT\n"
    "                   serves Prometheus metrics over HTTP at /metrics (savro_evm_db,\n"
    "                   savro_mer_db, savro_modem_up, ... by modem). HOST:PORT is an IPv4\n"
    "                   address (127.0.0.1:9810; short forms as the resolver reads them,\n"
    "                   127.1 is 127.0.0.1) or a name that resolves (its first IPv4\n"
    "                   address); [IPv6]:PORT an IPv6 address ([::1]:9810); :PORT every\n"
    "                   interface, IPv4 and IPv6. Port 0 lets the system pick one. Where\n"
    "                   it listens is told on standard error (\"savro-monitor: listening on\n"
    "                   127.0.0.1:9810\"). Up to 512 clients at once; a connection idle for\n"
    "                   30 s is closed\n"
    "  --web            with --metrics-listen: also serves a read-only web view there,\n"
    "                   under the same --web.config.file: at / the fleet (each modem's\n"
    "                   state, EVM, MER, diagnosis, last frame and failures, live), at\n"
    "                   /modems/NAME one modem's live constellation, figures and trend,\n"
    "                   and the API they read: /api/v1/modems, /api/v1/modems/NAME (and\n"
    "                   .../frame, .../frame.bin, .../samples.csv) and the events\n"
    "                   /api/v1/events (Server-Sent Events); without it none of this is\n"
    "                   served\n"
    "  --web.config.file FILE\n"
    "                   with --metrics-listen: who may scrape, in the Prometheus exporters'\n"
    "                   web configuration format: tls_server_config (cert_file, key_file,\n"
    "                   client_auth_type NoClientCert, VerifyClientCertIfGiven or\n"
    "                   RequireAndVerifyClientCert, client_ca_file, min_version,\n"
    "                   max_version) and basic_auth_users (USER: bcrypt hash, as\n"
    "                   htpasswd -nBC 10 USER makes it); paths relative to FILE's folder\n"
    "  --history FILE   keeps every frame's figures in an SQLite database (made when it\n"
    "                   does not exist), written in batches off the polling path\n"
    "  --retain DAYS    with --history: deletes frames older than DAYS, at start and hourly\n"
    "  --history-queue SIZE\n"
    "                   with --history: the memory frames wait in while the database cannot\n"
    "                   take them (locked by another, a full disk, turned read-only); they\n"
    "                   are tried again with backoff, and only a full queue drops frames, the\n"
    "                   oldest first (64M; SIZE in bytes, or with K, M or G)\n"
    "  --history-check SIZE\n"
    "                   with --history: a database of up to SIZE is checked whole at start\n"
    "                   (PRAGMA quick_check), a larger one for its header and schema only (1G)\n"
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
    "next line, \"reason: ADDRESS: WHAT\", says what happened: connection refused, host\n"
    "unreachable, timed out connecting, no greeting, login refused, name not found, address\n"
    "not valid, port out of range, data connection not made, reply too long, timed out,\n"
    "connection closed by the modem, refused by the server, the server broke the\n"
    "conversation, not a frame, ...; followed by the server's reply where it is the reason,\n"
    "with control characters escaped. With several modems, or as a service, both lines\n"
    "start with the modem's name and \": \", and a file that is not a frame (not 2048 to\n"
    "2050 bytes) is told by the reason line alone, since the conversation goes on. The\n"
    "metrics count each failure by a label of the same reason: refused, unreachable,\n"
    "connect_timeout, no_greeting, ..., not_a_frame.\n"
    "\n"
    "The history tells each change of its state once on standard error, with the file and\n"
    "SQLite's message: \"savro-monitor: history: FILE: cannot write: WHY; frames wait in\n"
    "memory ...\", \"... writing again; N frames were dropped ...\" (or \"no frame was\n"
    "lost\"), \"... the queue is full (64 MiB): the oldest frames are dropped\", \"... the\n"
    "database is damaged (WHY): no frame is written to it any more ...\" (the polling goes\n"
    "on). A database that fails the check at start is refused: move it aside. With\n"
    "--metrics-listen the history's series are savro_history_rows_written_total,\n"
    "savro_history_frames_dropped_total{reason} (queue_full, database_damaged, run_ended),\n"
    "savro_history_queue_frames and savro_history_up (1 while batches commit).\n"
    "\n"
    "SIGINT, SIGTERM and SIGHUP end the run at once, even in the middle of a wait: the\n"
    "connections are closed, the lines printed so far flushed and the history committed.\n"
    "\n"
    "The open-file limit is raised to its hard limit at start: each modem needs about three\n"
    "descriptors, and a modems file that needs more than the hard limit is refused (status\n"
    "64) with the number it needs.\n"
    "\n"
    "Exit status:\n"
    "  0   the count was reached, or SIGINT, SIGTERM or SIGHUP ended the run, or the report\n"
    "      was printed\n"
    "  1   a frame could not be saved (--save), the metrics address could not be served\n"
    "      (\"address in use\", ...), the history could not be opened (or was found\n"
    "      damaged), frames of the history were lost (dropped from a full queue, or not\n"
    "      written at the end), or the report's file could not be read\n"
    "  2   the one modem could not be reached, or the connection to it was lost\n"
    "  64  the command line was wrong (a --metrics-listen that is no address, with why),\n"
    "      or the modems file or the web configuration (named with its line), or the\n"
    "      modems need more open files than the hard limit allows\n";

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
  bool web = false;
  std::string saveDir;
  std::string metricsListen;
  plat::ListenAddress listenAddress;
  std::string webConfigFile;
  std::string historyPath;
  long long retainDays = 0;
  long long historyQueueBytes = 64LL << 20;
  long long historyCheckBytes = 1LL << 30;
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

// A size in bytes, or with K, M or G (of 1024): the option's value or a usage error naming it.
bool TakeSize(const char* name, const char* text, long long low, long long* out, int* status) {
  std::string digits = text;
  int shift = 0;
  if (!digits.empty()) {
    const char* const units = "KMG";
    const char* unit = std::strchr(units, digits.back());
    if (unit != nullptr && *unit != '\0') {
      shift = 10 * static_cast<int>(unit - units + 1);
      digits.pop_back();
    }
  }
  long long value = 0;
  const long long high = (1LL << 50) >> shift;
  if (!LooksNumeric(digits.c_str()) || !cli::ParseNumber(digits.c_str(), 0, high, &value) ||
      (value << shift) < low) {
    *status = cli::UsageError(
        kProgram, std::string(name) +
                      (LooksNumeric(digits.c_str()) ? ": out of range: " : ": not a size: ") +
                      cli::EscapeName(text));
    return false;
  }
  *out = value << shift;
  return true;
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
  static const char* const kNames[] = {
      "--interval-ms", "--count",          "--timeout-ms", "--save",           "--modems",
      "--format",      "--metrics-listen", "--history",    "--retain",         "--report",
      "--since",       "--modem",          "--limit",      "--web.config.file"};
  if (name == "--history-queue" || name == "--history-check") return true;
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
    std::string why;
    if (!plat::ParseListenAddress(value, &o->listenAddress, &why)) {
      return cli::UsageError(kProgram, "--metrics-listen: " + cli::EscapeName(value) + ": " + why);
    }
    o->metricsListen = value;
  } else if (name == "--web.config.file") {
    o->webConfigFile = value;
  } else if (name == "--history") {
    o->historyPath = value;
  } else if (name == "--history-queue") {
    (void)TakeSize(name.c_str(), value, 1024, &o->historyQueueBytes, &status);
  } else if (name == "--history-check") {
    (void)TakeSize(name.c_str(), value, 0, &o->historyCheckBytes, &status);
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
  for (const char* name : {"--retain", "--history-queue", "--history-check"}) {
    if (gave(name) && o.historyPath.empty()) {
      return cli::UsageError(kProgram, std::string(name) + ": only with --history");
    }
  }
  if (gave("--web.config.file") && o.metricsListen.empty()) {
    return cli::UsageError(kProgram, "--web.config.file: only with --metrics-listen");
  }
  if (o.web && o.metricsListen.empty()) {
    return cli::UsageError(kProgram, "--web: only with --metrics-listen");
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
    } else if (name == "--web") {
      o->web = true;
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

// The web configuration of --web.config.file (none: plain HTTP for anyone); false with the
// reason told as a usage error, the file named with its line.
bool LoadWebConfig(const MonitorOptions& o, monitor::WebConfig* out) {
  std::string error;
  if (o.webConfigFile.empty() || monitor::ReadWebConfig(o.webConfigFile, out, &error)) return true;
  (void)cli::UsageError(kProgram, "--web.config.file: " + error);
  return false;
}

// The HTTP server with /metrics (and the web view when there is one), listening; told on
// standard error where (with port 0, the port the system picked). Null with the reason told.
std::unique_ptr<monitor::HttpServer> Serve(const MonitorOptions& o, const monitor::WebConfig& web,
                                           monitor::MetricsExporter& exporter,
                                           monitor::WebView* view) {
  auto server = std::make_unique<monitor::HttpServer>();
  exporter.ServeOn(*server);
  // The web view last: its fleet page takes "/".
  if (view != nullptr) view->ServeOn(*server);
  std::string error;
  if (!server->Start(o.listenAddress, &web, &error)) {
    std::fprintf(stderr, "%s: --metrics-listen: %s: %s\n", kProgram,
                 cli::EscapeName(o.metricsListen).c_str(), error.c_str());
    return nullptr;
  }
  std::fprintf(stderr, "%s: listening on %s\n", kProgram, server->Address().c_str());
  std::fflush(stderr);
  return server;
}

int Watch(const MonitorOptions& o, std::vector<monitor::FleetModem> modems) {
  const bool service = !o.metricsListen.empty() || !o.historyPath.empty();
  std::unique_ptr<monitor::MetricsExporter> exporter;
  // Before the server, which serves it until it stops.
  std::unique_ptr<monitor::WebView> view;
  std::unique_ptr<monitor::HttpServer> server;
  std::unique_ptr<monitor::HistoryMetrics> historyMetrics;
  std::unique_ptr<monitor::HistoryWriter> history;
  std::string error;
  if (!o.metricsListen.empty()) {
    monitor::WebConfig web;
    if (!LoadWebConfig(o, &web)) return cli::kExitUsage;
    exporter = std::make_unique<monitor::MetricsExporter>();
    if (o.web) view = std::make_unique<monitor::WebView>(monitor::WebViewOptions{});
    server = Serve(o, web, *exporter, view.get());
    if (!server) return 1;
  }
  if (!o.historyPath.empty()) {
    monitor::HistoryOptions options;
    options.retainDays = static_cast<int>(o.retainDays);
    options.queueBytes = static_cast<std::size_t>(o.historyQueueBytes);
    options.checkLimitBytes = static_cast<std::uint64_t>(o.historyCheckBytes);
    options.onStateLine = [](const std::string& line) {
      std::fprintf(stderr, "%s: history: %s\n", kProgram, line.c_str());
      (void)std::fflush(stderr);
    };
    if (exporter) {
      historyMetrics = std::make_unique<monitor::HistoryMetrics>(exporter->Registry());
      options.onCounts = [m = historyMetrics.get()](const monitor::HistoryCounts& counts) {
        m->Show(counts);
      };
    }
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
  if (view) collector.SetObserver(view.get());
  if (o.header) collector.PrintHeader();
  // Every other thread has started, with the stop signals blocked: from here this one alone
  // takes them, and they cut its waits short.
  plat::PrepareCancelWaits();
  plat::HandleStopSignals(OnSignal);
  const int status =
      single ? WatchOne(o, address, collector) : WatchFleet(o, std::move(modems), collector);
  bool historyLost = false;
  if (history) {
    (void)history->Flush(10000);
    history->Close();
    historyLost = history->Dropped() > 0;
  }
  std::fflush(stdout);
  return status == 0 && (collector.SaveFailed() || historyLost) ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  MonitorOptions options;
  const int parsed = ParseArgs(argc, argv, &options);
  if (parsed >= 0) return parsed;
  if (options.report) return PrintReport(options);
  // Before anything starts a thread (the metrics endpoint's, the history writer's), so that
  // every thread but this one keeps the stop signals blocked.
  plat::BlockStopSignals();
  std::vector<monitor::FleetModem> modems;
  if (!GatherModems(options, &modems)) return cli::kExitUsage;
  // A fleet beyond the open files the process may have would fail at random connects, and
  // each failure be tried again: it is refused before anything starts.
  const long openFiles = plat::RaiseOpenFileLimit();
  const std::size_t needed = monitor::FleetDescriptorsNeeded(modems.size());
  if (openFiles >= 0 && needed > static_cast<std::size_t>(openFiles)) {
    return cli::UsageError(kProgram, std::to_string(modems.size()) + " modems need about " +
                                         std::to_string(needed) + " open files; the limit is " +
                                         std::to_string(openFiles) + " (ulimit -Hn)");
  }
  // A file size limit reached by the history is a full disk (the write fails), not an end.
  std::signal(SIGXFSZ, SIG_IGN);
  return Watch(options, std::move(modems));
}
