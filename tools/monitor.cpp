// savro-monitor ADDRESS...: real-time update without a window, for logging, scripts and a
// hub's monitoring. One modem is watched as the window watches it (connect, a frame at once
// and then every --interval-ms, the run ends when it is lost); several, or a service with
// metrics or a history, are driven by the fleet loop, each reconnected with backoff. Every
// frame goes through the collector (line, saved bytes, exporter, history). A failure is
// reported with the window's own words and then the reason; SIGINT and SIGTERM end it at
// once, even inside a wait, and SIGHUP has a fleet read its modems again (the reload
// steps). --report prints a history's summary and needs no modem.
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
#include "monitor/Credentials.h"
#include "monitor/Exposition.h"
#include "monitor/FleetHealth.h"
#include "monitor/FleetLoop.h"
#include "monitor/HistoryMetrics.h"
#include "monitor/FleetReload.h"
#include "monitor/HistoryReport.h"
#include "monitor/HistoryWriter.h"
#include "monitor/HttpServer.h"
#include "monitor/LandingPage.h"
#include "monitor/Log.h"
#include "monitor/MetricsExporter.h"
#include "monitor/ModemList.h"
#include "monitor/ProcessMetrics.h"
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

// Turns a command line into one run of the monitor or one printed report. ParseArgs fills
// MonitorOptions, main gathers the modems and checks them against the open-file limit, and Watch
// builds the optional metrics server and history writer before handing control to WatchOne or
// WatchFleet. Both of those pass their frames to a single collector, which feeds the outputs. The
// setup steps return -1 or true to go on, and otherwise the run ends with an exit status. The stop
// signals are blocked before threads start and get their handler last, and the handler talks to
// the run through two flags and a pointer to the running loop.
constexpr char kProgram[] = "savro-monitor";

// The defaults and ranges in this text are typed by hand and tied to nothing in the code: 1000 for
// --interval-ms, 7 for --retain-raw, 64M and 1G for the history sizes repeat the initial values in
// MonitorOptions. A change to one has to be made in both places.
const char kUsage[] =
    "Usage: savro-monitor [OPTION]... [--] ADDRESS...\n"
    "  or:  savro-monitor [OPTION]... --modems FILE\n"
    "  or:  savro-monitor --report FILE [--since TIME] [--modem NAME] [--limit DB]\n"
    "Watches modems without a window: connects to each as the program does, reads a frame\n"
    "at once and then one every interval, and prints a line per frame on standard output.\n"
    "\n"
    "ADDRESS is a host name or an IP address, optionally with :PORT ([IPv6]:PORT for IPv6);\n"
    "the port is 21 when none is given. The login is the modem's (user rdx7310, no password)\n"
    "unless the settings file names FtpUser and FtpPassword, read at each connect; a modem\n"
    "may have a login of its own (user= in the modems file, a password in --credentials).\n"
    "\n"
    "One modem alone is watched as the program does: when it cannot be reached or is lost,\n"
    "the run ends (status 2). Several modems, one with a login of its own, or one with\n"
    "--metrics-listen or --history (a service), are each polled on a connection of their\n"
    "own, all from one thread; a modem that fails is told on standard error, counted by its\n"
    "reason and connected again after 1 s, doubling up to 60 s (with jitter), while the\n"
    "others go on; the delay starts over only with a frame (a login alone does not). Each\n"
    "modem of a fleet reads its frames at a phase of its own within the interval (the ranks\n"
    "of the names' hashes spread evenly over it, the same at every start), its first within\n"
    "one interval of its login, so that the fleet's transfers do not all start together; the\n"
    "interval is counted from one planned start to the next. A modem whose frames name\n"
    "another model than its frames before is told on standard error, \"NAME: model changed\n"
    "from OLD to NEW at ADDRESS\", once for each change.\n"
    "\n"
    "The fields of a line, separated by tabs, are in this order:\n"
    "  time        with --timestamps: when the frame came, ISO-8601 in UTC with\n"
    "              milliseconds (2026-12-20T22:37:19.123Z)\n"
    "  modem       with several modems, or a fleet of a modems file (which may grow at a\n"
    "              reload): the modem's name\n"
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
    "  --modems FILE    the modems to watch, one a line: ADDRESS [NAME] [user=USER] (the\n"
    "                   name is the address when none is given; valid UTF-8 without\n"
    "                   control characters, and not beginning with user=; '#' starts a\n"
    "                   comment); with addresses on the command line\n"
    "                   too, all of them are watched. USER is the FTP user the modem is\n"
    "                   logged in as, with the password --credentials gives for its name\n"
    "                   (an empty one when it gives none); without user=, the settings'\n"
    "                   login (with the password of --credentials when it has one)\n"
    "  --shard K/N      watches only the modems of the file that fall to shard K of N (K\n"
    "                   from 1 to N): N monitors given the same file share its modems, each\n"
    "                   modem watched by exactly one; going to N+1 shards moves only about\n"
    "                   1/(N+1) of them, each to the new shard. Rendezvous hashing of the\n"
    "                   name: the shard k of the highest fmix64(fnv1a64(NAME) + k *\n"
    "                   0x9E3779B97F4A7C15), the same on every machine and in every\n"
    "                   version. The addresses of the command line are always watched\n"
    "  --credentials FILE\n"
    "                   the modems' passwords, one a line: NAME PASSWORD (the rest of the\n"
    "                   line after the blanks that follow the name; '#' at a line's start\n"
    "                   makes it a comment). Refused unless it is a regular file that only\n"
    "                   its owner may read or write (chmod 600). A password is never taken\n"
    "                   from the command line and never printed\n"
    "  --interval-ms N  time between reads, in milliseconds (1000)\n"
    "  --count N        stop after N frames of each modem (default: until interrupted)\n"
    "  --stats          statistics from the first frame on: adds min, max and mean\n"
    "  --timestamps     starts each line with the time of its frame\n"
    "  --header         prints a first line that names the columns (TSV only)\n"
    "  --format F       tsv (the default), jsonl, or none: no line a frame (a service whose\n"
    "                   figures go to --metrics-listen or --history)\n"
    "  --save DIR       also writes each frame's bytes to DIR/frame-000001.bin, ..., and\n"
    "                   its name and time to DIR/frames.tsv (path<TAB>time); with several\n"
    "                   modems into DIR/NAME/ (a '/' in NAME, or a leading '.', written '_').\n"
    "                   The folders are made when they do not exist; in a folder that holds\n"
    "                   frames already, the numbers go on after the highest of them\n"
    "  --metrics-listen HOST:PORT\n"
    "                   serves Prometheus metrics over HTTP at /metrics (savro_evm_db,\n"
    "                   savro_mer_db, savro_modem_up, ... by modem; the fleet's\n"
    "                   savro_modems, savro_fleet_fetch_failures_total{reason},\n"
    "                   savro_fleet_fetch_duration_seconds; savro_monitor_build_info,\n"
    "                   savro_last_poll_cycle_timestamp_seconds, savro_config_last_reload_*\n"
    "                   and the process_* series), a page naming them at / (the fleet's\n"
    "                   page instead with --web), /-/healthy (200 while the polling loop\n"
    "                   turns, 503 when it has stood still for 10 s) and /-/ready (200 once\n"
    "                   every modem has had its first attempt, 503 before; once 200 it stays\n"
    "                   so, also when a reload adds modems).\n"
    "                   HOST:PORT is an IPv4 address (127.0.0.1:9810; short forms as the\n"
    "                   resolver reads them, 127.1 is 127.0.0.1) or a name that resolves\n"
    "                   (its first IPv4 address); [IPv6]:PORT an IPv6 address ([::1]:9810);\n"
    "                   :PORT every interface, IPv4 and IPv6. Port 0 lets the system pick\n"
    "                   one. Where it listens is told on standard error (\"savro-monitor:\n"
    "                   listening on 127.0.0.1:9810\"). Up to 512 clients at once; a\n"
    "                   connection idle for 30 s is closed\n"
    "  --web            with --metrics-listen: also serves a read-only web view there,\n"
    "                   under the same --web.config.file: at / the fleet (each modem's\n"
    "                   state, EVM, MER, diagnosis, last frame and failures, live), at\n"
    "                   /modems/NAME one modem's live constellation, figures and trend,\n"
    "                   and the API they read: /api/v1/modems, /api/v1/modems/NAME (and\n"
    "                   .../frame, .../frame.bin, .../samples.csv) and the events\n"
    "                   /api/v1/events (Server-Sent Events; at most 128 clients, counted\n"
    "                   among the 512 above); without it none of this is served\n"
    "  --web.config.file FILE\n"
    "                   with --metrics-listen: who may scrape, in the Prometheus exporters'\n"
    "                   web configuration format: tls_server_config (cert_file, key_file,\n"
    "                   client_auth_type NoClientCert, VerifyClientCertIfGiven or\n"
    "                   RequireAndVerifyClientCert, client_ca_file, min_version,\n"
    "                   max_version) and basic_auth_users (USER: bcrypt hash, as\n"
    "                   htpasswd -nBC 10 USER makes it); paths relative to FILE's folder\n"
    "  --metrics.per-modem-histogram\n"
    "                   with --metrics-listen: also savro_fetch_duration_seconds{modem}, a\n"
    "                   histogram of each modem's fetch times (about 1 KB a modem more in\n"
    "                   every scrape; the fleet's histogram is always there)\n"
    "  --history FILE   keeps every frame's figures and every failure in an SQLite database\n"
    "                   (made when it does not exist), written in batches off the polling path\n"
    "  --retain DAYS    with --history: deletes rows (raw and minute) older than DAYS\n"
    "  --retain-raw DAYS\n"
    "                   with --history: keeps each frame and failure as it came for DAYS (7),\n"
    "                   then as a row per modem and minute (frames, lowest, highest and mean\n"
    "                   EVM and MER, failures by reason); both at start and hourly, off the\n"
    "                   polling path, the pages of deleted rows given back to the disk\n"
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
    "  --log.level L    what standard error tells: debug (also a line a frame), info (the\n"
    "                   default: starts, stops, modems up and down, reloads), warn (failures,\n"
    "                   a model changed), error (what ends the run or loses frames, a reload\n"
    "                   refused); the lines are structured, as with --log.format logfmt\n"
    "                   unless it says json\n"
    "  --log.format F   logfmt or json: every line of standard error one record with its\n"
    "                   time, level and fields (ts=2026-12-21T10:00:00.000Z level=warn\n"
    "                   msg=\"Unable to Connect to the ftp server.\" modem=north address=...\n"
    "                   reason=refused detail=\"connection refused\"). Without either option\n"
    "                   standard error gets the plain lines below\n"
    "  --help           prints this help and exits\n"
    "  --version        prints the version and exits\n"
    "  --               ends the options: what follows are addresses\n"
    "\n"
    "Reports of a history file:\n"
    "  --report FILE    prints a TSV table, one row per modem under the header\n"
    "                   modem frames first last best_db worst_db mean_db minutes_below\n"
    "                   (best the highest EVM, worst the lowest, the mean over the linear\n"
    "                   error power in dB; frames without a constellation left out), from\n"
    "                   the raw frames and, before them, the minute rows\n"
    "  --since TIME     only frames from TIME on (2026-12-20, 2026-12-20T22:37Z or\n"
    "                   2026-12-20T22:37:19.123Z, UTC)\n"
    "  --modem NAME     only the modem NAME\n"
    "  --limit DB       minutes_below: the minutes between consecutive frames both below DB\n"
    "                   (a gap of more than three intervals not counted; '-' without it); a\n"
    "                   minute row with frames on both sides of DB counts its time in the\n"
    "                   proportion that DB lies between the minute's lowest and highest EVM\n"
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
    "connect_timeout, no_greeting, ..., not_a_frame; a modem's series of a reason appears\n"
    "with its first failure of it, the fleet's totals have every reason from 0.\n"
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
    "SIGINT and SIGTERM end the run at once, even in the middle of a wait: the connections\n"
    "are closed, the lines printed so far flushed and the history committed. SIGHUP does\n"
    "not end it: a fleet reads --modems FILE (with --shard) and --credentials FILE again;\n"
    "modems added start, modems removed stop and their metrics go, a modem whose line\n"
    "changed (its name, address or user) is stopped and started again, and every other\n"
    "keeps its connection. \"savro-monitor: reloaded: FILE: 1 added, 1 removed, 98\n"
    "unchanged\" says what it did; a file that is refused changes nothing and is told with\n"
    "\"savro-monitor: reload failed: \" and why. The metrics\n"
    "savro_config_last_reload_successful (1 or 0) and\n"
    "savro_config_last_reload_success_timestamp_seconds tell how the last reload went.\n"
    "Without --modems and --credentials, or with one modem watched as the program does,\n"
    "SIGHUP reads nothing again.\n"
    "\n"
    "The open-file limit is raised to its hard limit at start: each modem needs about three\n"
    "descriptors, and --metrics-listen one for each of its 512 connections; a fleet that\n"
    "needs more than the hard limit is refused (status 64) with the number it needs.\n"
    "\n"
    "Exit status:\n"
    "  0   the count was reached, or SIGINT or SIGTERM ended the run, or the report was\n"
    "      printed\n"
    "  1   a frame could not be saved (--save), the metrics address could not be served\n"
    "      (\"address in use\", ...), the history could not be opened (or was found\n"
    "      damaged), frames of the history were lost (dropped from a full queue, or not\n"
    "      written at the end), or the report's file could not be read\n"
    "  2   the one modem could not be reached, or the connection to it was lost\n"
    "  64  the command line was wrong (a --metrics-listen that is no address, with why),\n"
    "      or the modems, credentials or web configuration file (named with its line, or\n"
    "      the credentials file's permissions), or the modems need more open files than\n"
    "      the hard limit allows\n";

using monitor::LogLevel;

// Written by the signal handler and read by the loops below. volatile makes each test read it
// afresh, and sig_atomic_t makes the write indivisible. Nothing sets it back to 0, so a run once
// interrupted stays interrupted.
volatile std::sig_atomic_t interrupted = 0;
// A flag and not a counter: several SIGHUPs that arrive before WatchFleet looks at it lead to a
// single reload.
volatile std::sig_atomic_t reloadAsked = 0;
// Standard error: plain, as it always was, unless --log.level or --log.format asks for
// structured lines.
monitor::Logger logger(stderr);
// Null except while WatchFleet is in its polling loop. The loop object is a local of that
// function, so the pointer has to be cleared before the function returns, or a late signal would
// reach a destroyed object.
monitor::FleetLoop* runningLoop = nullptr;

// SIGHUP asks for a reload, which the polling thread makes between two rounds; the others end
// the run.
void OnSignal(int signal) {
  // The flag is raised before the loop is woken, so the request is already there to be seen when
  // the cut-short round returns. Without a running loop the flag is merely set; WatchOne does not
  // look at it.
  if (signal == SIGHUP) {
    reloadAsked = 1;
    if (runningLoop != nullptr) runningLoop->Wake();
    return;
  }
  // The flag is how callers tell a stop from a failure. CancelWaits makes a pending connect or
  // fetch come back as failed, and WatchOne then tests the flag before it reports anything.
  interrupted = 1;
  plat::CancelWaits();
  if (runningLoop != nullptr) runningLoop->Stop();
}

// The command line as read, with the defaults in place. Where a string is empty (saveDir,
// historyPath, metricsListen, webConfigFile) the feature it belongs to is off, and the rest of the
// file tests just that.
struct MonitorOptions {
  monitor::ModemSource source;  // the addresses, --modems, --shard, --credentials
  long long intervalMs = 1000;
  // -1 means no limit, which works because --count refuses negative numbers. 0 is allowed: a
  // single modem is then connected and released without a frame being read.
  long long count = -1;
  long long timeoutMs = 0;  // 0: the settings' or the layer's
  bool stats = false;
  bool timestamps = false;
  bool header = false;
  bool json = false;
  // Set together with json by --format and never true along with it. With neither set, the lines
  // are TSV.
  bool noLines = false;  // --format none
  bool pipelineRetr = false;
  bool perModemHistogram = false;
  bool structuredLog = false;  // --log.level or --log.format given
  monitor::LogLevel logLevel = monitor::LogLevel::kInfo;
  monitor::LogFormat logFormat = monitor::LogFormat::kLogfmt;
  bool web = false;
  std::string saveDir;
  // The address as typed. Its being non-empty is the test for whether metrics are served, and it
  // is quoted in error messages; listenAddress below holds the parsed form that the server is
  // started with.
  std::string metricsListen;
  plat::ListenAddress listenAddress;
  std::string webConfigFile;
  std::string historyPath;
  // 0 stands for "not given", since --retain accepts nothing below 1. The raw limit below has a
  // real default instead, so its value alone cannot show whether the user asked for it.
  long long retainDays = 0;
  long long retainRawDays = 7;
  // 64 * 2^20 = 67108864 bytes, and 2^30 = 1073741824 bytes for the check below. The long long
  // suffix keeps the shifts in 64 bits.
  long long historyQueueBytes = 64LL << 20;
  long long historyCheckBytes = 1LL << 30;
  bool report = false;
  monitor::ReportOptions reportOptions;
};

// Digits with an optional sign: a number, if not one in range.
bool LooksNumeric(const char* text) {
  // Just a minus sign is stepped over, so "+5" does not count as a number here, nor does "-" alone
  // or an empty text. This test only picks the wording of an error; the value itself is read by
  // cli::ParseNumber.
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
  // A failed parse is split into two messages. With a range from 0, "-5" and a number too long for
  // 64 bits consist of digits and are told as out of range, while "5x" is told as not a number.
  // *out is meant to be used only on true, and *status is written only on false.
  if (cli::ParseNumber(text, low, high, out)) return true;
  *status = cli::UsageError(
      kProgram,
      std::string(name) + (LooksNumeric(text) ? ": out of range: " : ": not a number: ") + text);
  return false;
}

// A size in bytes, or with K, M or G (of 1024): the option's value or a usage error naming it.
bool TakeSize(const char* name, const char* text, long long low, long long* out, int* status) {
  // Works on a copy, so that the unit can be cut off while the message still quotes what the user
  // typed.
  std::string digits = text;
  int shift = 0;
  if (!digits.empty()) {
    const char* const units = "KMG";
    const char* unit = std::strchr(units, digits.back());
    // strchr also finds the terminating zero of its string, so a hit on that one must not be taken
    // for a unit.
    if (unit != nullptr && *unit != '\0') {
      // The place in "KMG" gives the power of 1024: K is 10 * 1, M is 10 * 2, G is 10 * 3 bits.
      // "64M" becomes the digits "64" and a shift of 20, hence 67108864. Lower-case units are not
      // found and end up as "not a size".
      shift = 10 * static_cast<int>(unit - units + 1);
      digits.pop_back();
    }
  }
  long long value = 0;
  // The ceiling is 2^50 bytes after scaling. Shifting it down first bounds the digits (for M to
  // 2^30), so that value << shift cannot overflow. The lower bound is tested on the scaled value:
  // with a minimum of 1024, "1K" passes and "1" is out of range.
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
  // strtod skips leading blanks by itself, so a text that begins with a blank, tab or newline has
  // to be turned away beforehand. An empty text is refused here as well, because strtod would
  // convert nothing and leave end at the terminating zero.
  if (*text == '\0' || std::strchr(" \t\n", *text) != nullptr) return false;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The whole text must be used up: "-30.5" passes, while "30dB" stops at the 'd' and fails.
  // "inf", "nan" and an overflow such as "1e999" convert without a leftover, and isfinite is what
  // refuses them.
  if (*end != '\0' || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// Decides whether ParseArgs takes the next argument as this option's value. A name added here
// needs a branch of its own in TakeValue too: the last else there handles --timeout-ms without
// testing the name, and a forgotten option would be stored as the timeout.
bool TakesValue(const std::string& name) {
  static const char* const kNames[] = {
      "--interval-ms", "--count",           "--timeout-ms",     "--save",
      "--modems",      "--format",          "--metrics-listen", "--history",
      "--retain",      "--report",          "--since",          "--modem",
      "--limit",       "--web.config.file", "--shard",          "--credentials"};
  if (name == "--history-queue" || name == "--history-check" || name == "--retain-raw") return true;
  if (name == "--log.level" || name == "--log.format") return true;
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

// One option with its value; the exit status of a usage error, else -1.
int TakeValue(const std::string& name, const char* value, MonitorOptions* o) {
  // 24 * 3600 * 1000 = 86400000 ms, the upper bound of the interval and of the timeout. It fits an
  // int and a DWORD, which the casts in SetDeadlines and WatchFleet depend on.
  constexpr long long kDayMs = 24LL * 3600 * 1000;
  // Stays -1 unless TakeNumber or TakeSize fails and puts the usage status in it. That is why
  // their bool results can be dropped in the branches below.
  int status = -1;
  if (name == "--save") {
    o->saveDir = value;
  } else if (name == "--modems") {
    o->source.modemsFile = value;
  } else if (name == "--shard") {
    std::string error;
    if (!monitor::ParseShard(value, &o->source.shard, &error)) {
      return cli::UsageError(kProgram, "--shard: " + cli::EscapeName(value) + ": " + error);
    }
  } else if (name == "--credentials") {
    o->source.credentialsFile = value;
  } else if (name == "--format") {
    if (std::strcmp(value, "tsv") != 0 && std::strcmp(value, "jsonl") != 0 &&
        std::strcmp(value, "none") != 0) {
      return cli::UsageError(kProgram,
                             "--format: not tsv, jsonl or none: " + cli::EscapeName(value));
    }
    // Both flags are worked out again each time, so the last --format wins: "jsonl" followed by
    // "none" leaves json false and noLines true.
    o->json = std::strcmp(value, "jsonl") == 0;
    o->noLines = std::strcmp(value, "none") == 0;
  } else if (name == "--log.level") {
    if (!monitor::ParseLogLevel(value, &o->logLevel)) {
      return cli::UsageError(
          kProgram, "--log.level: not debug, info, warn or error: " + cli::EscapeName(value));
    }
    // Naming a level is enough to switch to structured lines, even if it is the default level
    // "info"; the format then stays logfmt unless --log.format says otherwise.
    o->structuredLog = true;
  } else if (name == "--log.format") {
    if (!monitor::ParseLogFormat(value, &o->logFormat)) {
      return cli::UsageError(kProgram,
                             "--log.format: not logfmt or json: " + cli::EscapeName(value));
    }
    o->structuredLog = true;
  } else if (name == "--metrics-listen") {
    std::string why;
    if (!plat::ParseListenAddress(value, &o->listenAddress, &why)) {
      return cli::UsageError(kProgram, "--metrics-listen: " + cli::EscapeName(value) + ": " + why);
    }
    // Stored only after the address has parsed, so a non-empty metricsListen implies that
    // listenAddress is filled.
    o->metricsListen = value;
  } else if (name == "--web.config.file") {
    o->webConfigFile = value;
  } else if (name == "--history") {
    o->historyPath = value;
  } else if (name == "--history-queue") {
    (void)TakeSize(name.c_str(), value, 1024, &o->historyQueueBytes, &status);
  } else if (name == "--history-check") {
    (void)TakeSize(name.c_str(), value, 0, &o->historyCheckBytes, &status);
  } else if (name == "--retain" || name == "--retain-raw") {
    (void)TakeNumber(name.c_str(), value, 1, 100000,
                     name == "--retain" ? &o->retainDays : &o->retainRawDays, &status);
  } else if (name == "--report") {
    o->report = true;
    o->reportOptions.path = value;
  } else if (name == "--since") {
    // The flag and the time are set by the same call. A text that is no time ends the run at once,
    // so a report never runs with a --since it could not read.
    o->reportOptions.haveSince = monitor::ParseUtcMs(value, &o->reportOptions.sinceMs);
    if (!o->reportOptions.haveSince) {
      return cli::UsageError(kProgram, "--since: not a time: " + cli::EscapeName(value));
    }
  } else if (name == "--modem") {
    o->reportOptions.modem = value;
  } else if (name == "--limit") {
    // Any finite value will do as a limit, negative ones included, so there is no range to check
    // as there is for the whole-number options.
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
  // Looks through the names the user really typed. The option values cannot answer this:
  // --retain-raw is 7 whether or not it was given, and "--history-queue 64M" equals the default.
  const auto gave = [&](const char* name) {
    for (const std::string& g : given) {
      if (g == name) return true;
    }
    return false;
  };
  // A report leaves before the checks below, so --since, --modem and --limit are accepted, and
  // monitoring options such as --stats are read but play no part. Modems are refused because a
  // report connects to nothing.
  if (o.report) {
    if (!o.source.addresses.empty() || !o.source.modemsFile.empty()) {
      return cli::UsageError(kProgram, "--report: reads a history, not modems");
    }
    return -1;
  }
  for (const char* name : {"--since", "--modem", "--limit"}) {
    if (gave(name)) return cli::UsageError(kProgram, std::string(name) + ": only with --report");
  }
  // What counts is a usable path rather than the option's presence, so a --history with an empty
  // value leaves these four refused.
  for (const char* name : {"--retain", "--retain-raw", "--history-queue", "--history-check"}) {
    if (gave(name) && o.historyPath.empty()) {
      return cli::UsageError(kProgram, std::string(name) + ": only with --history");
    }
  }
  for (const char* name : {"--web.config.file", "--metrics.per-modem-histogram"}) {
    if (gave(name) && o.metricsListen.empty()) {
      return cli::UsageError(kProgram, std::string(name) + ": only with --metrics-listen");
    }
  }
  if (gave("--shard") && o.source.modemsFile.empty()) {
    return cli::UsageError(kProgram, "--shard: only with --modems");
  }
  if (o.web && o.metricsListen.empty()) {
    return cli::UsageError(kProgram, "--web: only with --metrics-listen");
  }
  // One source of modems is enough, either addresses or --modems. A modems file that yields no
  // modem is not noticed here, as the file has not been opened yet.
  if (o.source.addresses.empty() && o.source.modemsFile.empty()) {
    return cli::UsageError(kProgram, "no modem address given");
  }
  return -1;
}

// -1 when the run is to go on, else the exit status (after --help, --version, a usage error).
int ParseArgs(int argc, char** argv, MonitorOptions* o) {
  bool optionsEnded = false;
  // The names that CheckTogether asks about: the options with a value, and
  // --metrics.per-modem-histogram. A new switch that needs such a check has to be pushed here as
  // well, or have its field tested directly as --web does.
  std::vector<std::string> given;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    // A lone "-" and an empty argument count as addresses, and so does whatever follows "--". The
    // order of the tests matters: arg[1] is read only once arg[0] is known to be '-', so an empty
    // string is not read past its end. Options and addresses may be mixed freely.
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      o->source.addresses.emplace_back(arg);
      continue;
    }
    const std::string name = arg;
    if (name == "--") {
      optionsEnded = true;
    } else if (name == "--help" || name == "-h") {
      // Help and version answer at once, so later arguments are not looked at, while a wrong
      // option standing before them is still reported first.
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
    } else if (name == "--metrics.per-modem-histogram") {
      o->perModemHistogram = true;
      given.push_back(name);
    } else if (name == "--web") {
      o->web = true;
    } else if (TakesValue(name)) {
      // The next argument is taken whatever it looks like, which lets "--limit -30" work and also
      // means that a "--" in that place is a value. The form "--count=5" is not known and falls
      // through to the unknown options.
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

// A refusal once the command line is read (the modems file, the web configuration, the open
// files): a usage error, or a structured line at level error. Returns kExitUsage.
int Refuse(const std::string& message) {
  // The logger turns structured only in main, after ParseArgs has succeeded. Mistakes found by
  // ParseArgs are therefore told in plain words even with --log.format json, and those found
  // later, through this function, as records.
  if (!logger.Structured()) return cli::UsageError(kProgram, message);
  logger.Log(LogLevel::kError, "", message);
  return cli::kExitUsage;
}

// What ends the run or loses data: "savro-monitor: MESSAGE", or a structured line.
void TellError(const std::string& message) {
  // The logger gets both wordings: the plain one carries the program's name and a newline, the
  // structured one the bare message.
  logger.Log(LogLevel::kError, std::string(kProgram) + ": " + message + "\n", message);
}

int PrintReport(const MonitorOptions& o) {
  // The report is built whole in memory before a byte is printed, so a database that fails halfway
  // leaves standard output empty.
  std::string text;
  std::string error;
  if (!monitor::WriteReport(o.reportOptions, &text, &error)) {
    TellError(error);
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  // Printing can fail late, for instance on a full disk behind a redirection. The status is taken
  // after the output has been finished, so that such a loss gives 1.
  return cli::FinishOutput(kProgram) ? 0 : 1;
}

// The modems of the command line and of --modems FILE (those of the shard), in that order,
// and the credentials; false with the reason told as a usage error when a file is refused or
// a name is given twice.
bool GatherModems(const MonitorOptions& o, std::vector<monitor::FleetModem>* out,
                  std::shared_ptr<const monitor::Credentials>* credentials) {
  // The credentials are read only when the modems were accepted, so at most one error is told. The
  // status from Refuse is dropped because main returns the usage status itself; on false, *out
  // must not be used.
  std::string error;
  if (!monitor::GatherModems(o.source, out, &error) ||
      !monitor::ReadCredentials(o.source, credentials, &error)) {
    (void)Refuse(error);
    return false;
  }
  return true;
}

// What a run watches, as read at start.
struct Fleet {
  // Used to build the loop and the collector at start. A reload goes through FleetReloadStep,
  // which is given the loop and the collector and not this struct.
  std::vector<monitor::FleetModem> modems;
  std::shared_ptr<const monitor::Credentials> credentials;
  long openFiles = -1;              // the open-file limit, -1 when unknown
  // 0 without --metrics-listen. It is kept so that a reload can be checked against the same number
  // of descriptors as the start was.
  std::size_t httpConnections = 0;  // the metrics endpoint's, at most
};

// The bytes of the frame the single session fetched last, before the scope decoded them.
struct LastBytes {
  unsigned char bytes[kLongFrameBytes] = {};
  int length = 0;
};

// The frame tap's callback, with a LastBytes as its context. A new frame overwrites the one before
// without clearing it: after 2050 bytes and then 2048, the last two bytes in the buffer are still
// the old ones, so readers have to go by length.
void KeepFrame(void* context, const unsigned char* bytes, int length) {
  auto* last = static_cast<LastBytes*>(context);
  // Cut to the buffer's size before the copy, and the cut length is the one kept, so length never
  // exceeds what bytes can hold.
  last->length = std::min(length, kLongFrameBytes);
  std::memcpy(last->bytes, bytes, static_cast<std::size_t>(last->length));
}

// Sleeps until `when`, waking early on an interrupt.
void SleepUntil(std::chrono::steady_clock::time_point when) {
  // sleep_for lasts its full time even when a signal arrives, so the wait is cut into slices of at
  // most 20 ms and the flag is tested between them. A wait of 1000 ms takes up to 50 slices, and a
  // stop is noticed about 20 ms after it came. A time already past returns at once.
  while (!interrupted && std::chrono::steady_clock::now() < when) {
    const auto slice = std::min(when - std::chrono::steady_clock::now(),
                                std::chrono::steady_clock::duration(std::chrono::milliseconds(20)));
    std::this_thread::sleep_for(slice);
  }
}

// The window's message, then what happened, from the last-error value and the server's reply.
// Read before anything else is asked of the layer.
void ReportFailure(const char* message, const char* address, bool connecting) {
  // Taken first, because the calls further down could replace the thread's last error.
  const DWORD error = plat::GetLastError();
  char reply[1024] = "";
  DWORD error2 = 0;
  // Goes in as the buffer's size, as the WinINet call of this name has it. When the call fails,
  // the reply is made empty, so the test below treats it as no reply.
  DWORD length = sizeof reply;
  if (!plat::InternetGetLastResponseInfoA(&error2, reply, &length)) reply[0] = '\0';
  const LinkFailure failure = DescribeLinkFailure(error, connecting);
  std::string why = failure.text;
  // The server's words are added only for the failures where they are the reason; for a refused
  // connection, say, an older reply would mislead. They are escaped because they come from the
  // network and go to a terminal or a log.
  if (failure.showsServerReply && reply[0] != '\0') why += ": " + EscapeServerText(reply);
  logger.Log(LogLevel::kError, std::string(message) + "\nreason: " + address + ": " + why + "\n",
             message, {{"address", address}, {"reason", failure.label}, {"detail", why}});
}

// To be called between building the scope and Connect: it needs the session handle, and the login
// deadline has to be in place before the login starts. Without --timeout-ms the session keeps the
// deadlines it has.
void SetDeadlines(const MonitorOptions& o, const CScope& scope) {
  if (o.timeoutMs <= 0) return;
  const DWORD ms = static_cast<DWORD>(o.timeoutMs);
  plat::InternetSetOptionA(scope.hSession, plat::INTERNET_OPTION_LOGIN_DEADLINE_MS, &ms, sizeof ms);
  plat::InternetSetOptionA(scope.hSession, plat::INTERNET_OPTION_FETCH_DEADLINE_MS, &ms, sizeof ms);
}

// The record of the frame the scope decoded last.
monitor::FrameRecord ScopeRecord(const CScope& scope, bool stats, bool figures) {
  // Reads the scope's current state, so it belongs right after a successful FetchFrame and before
  // the next one.
  monitor::FrameRecord record;
  monitor::SetFormatNames(scope.formatCode, &record);
  record.evmDb = scope.evmDb;
  // The three values below are copied whether or not statistics are on, so a reader of the record
  // has to look at haveStats before using them.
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
  // A stop signal during the connect makes it fail as well. That is an ordered end with status 0,
  // so the flag is tested before the failure is reported.
  if (!scope.Connect()) {
    if (interrupted) return 0;
    ReportFailure("Unable to Connect to the ftp server.", address.c_str(), true);
    return 2;
  }
  auto next = std::chrono::steady_clock::now();
  // SIGHUP reads nothing again here: one modem watched the window's way has nothing to reload.
  for (long long frame = 1; (o.count < 0 || frame <= o.count) && !interrupted; ++frame) {
    // The first frame is read at once. The flag is tested again after the sleep, because a stop
    // cuts the sleep short and no further fetch should begin.
    if (frame > 1) SleepUntil(next);
    if (interrupted) break;
    // Counts from the planned start and not from the end of the fetch, so the times do not drift.
    // With 1000 ms and a first fetch of 2500 ms, the second frame (planned at 1000) starts at 2500
    // and the third (planned at 2000) follows directly, after which quick fetches are back on the
    // grid at 3000.
    next += std::chrono::milliseconds(o.intervalMs);
    // Clears what an earlier call left behind. Otherwise a fetch that fails without setting an
    // error would be explained by an old one.
    plat::SetLastError(plat::ERROR_SUCCESS);
    const auto started = std::chrono::steady_clock::now();
    if (!scope.FetchFrame()) {
      if (interrupted) break;
      // Told before Disconnect, whose own calls could replace the error and the server's reply
      // that the message is made from.
      ReportFailure("Lost ftp connection to the modem.", address.c_str(), false);
      scope.Disconnect();
      return 2;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // Switched on after the first fetch and before its record is made, so the first line already
    // has its minimum, maximum and mean.
    if (o.stats && frame == 1) scope.EnableStats();
    collector.Accept(0, ScopeRecord(scope, o.stats, o.json), last.bytes,
                     static_cast<std::size_t>(last.length), took.count());
  }
  scope.Disconnect();
  SetFrameTap(nullptr, nullptr);
  return 0;
}

// Many modems (or one as a service) from one thread, until the count or a stop signal; a
// SIGHUP runs the reload steps between two rounds.
int WatchFleet(const MonitorOptions& o, const Fleet& fleet, monitor::Collector& collector,
               monitor::Reloader& reloader, monitor::FleetHealth& health) {
  monitor::FleetOptions options;
  options.intervalMs = o.intervalMs;
  // The settings' deadlines are read first and --timeout-ms is laid over them. One value serves
  // both the login and the fetch, and it replaces the settings even when they are shorter.
  ReadLinkDeadlines(&options.timeouts);
  if (o.timeoutMs > 0) {
    options.timeouts.loginMs = static_cast<int>(o.timeoutMs);
    options.timeouts.fetchMs = static_cast<int>(o.timeoutMs);
  }
  // The clock gives each start another seed. Two monitors started at different moments thus do not
  // share one random sequence.
  options.seed = static_cast<std::uint64_t>(monitor::WallClockMs());
  options.pipelineRetr = o.pipelineRetr;
  monitor::FleetLoop loop(fleet.modems, options, collector);
  loop.SetCredentials(fleet.credentials);
  // With addresses alone there is no file to read again, so no step is added and a SIGHUP finds no
  // modems to change.
  if (!o.source.modemsFile.empty() || !o.source.credentialsFile.empty()) {
    reloader.Add(monitor::FleetReloadStep(o.source, fleet.openFiles, loop, collector,
                                          fleet.httpConnections));
  }
  // Published only now that the loop is built and has its credentials. A stop that came earlier
  // has set interrupted, and the while below then does not run at all.
  runningLoop = &loop;
  bool ok = true;
  // Three ways out: a round that fails, a stop signal, or a collector that has what --count asked
  // for. The last two give status 0.
  while (ok && !interrupted && !collector.Done()) {
    ok = loop.RunOnce(200);
    if (reloadAsked != 0) {
      // Cleared before the reload and not after it, so that a SIGHUP arriving while the files are
      // being read is kept and leads to another reload after the next round.
      reloadAsked = 0;
      (void)reloader.Run();
    }
    // Reported after the reload as well as the round, so the time a reload takes counts in the
    // health check's view of whether the loop still turns.
    health.CycleEnded();
  }
  runningLoop = nullptr;
  // After a stop signal a failed round is taken as part of the stop, and the run still ends with
  // 0.
  if (!ok && !interrupted) {
    TellError("the fleet loop could not be set up");
    return 1;
  }
  return 0;
}

// The web configuration of --web.config.file (none: plain HTTP for anyone); false with the
// reason told as a usage error, the file named with its line.
bool LoadWebConfig(const MonitorOptions& o, monitor::WebConfig* out) {
  std::string error;
  // Without the option the path is empty, the first test settles it and *out keeps its defaults.
  if (o.webConfigFile.empty() || monitor::ReadWebConfig(o.webConfigFile, out, &error)) return true;
  (void)Refuse("--web.config.file: " + error);
  return false;
}

// The series of the monitor itself beside the modems': its build, its process, its loop.
void AddServiceSeries(monitor::MetricsExporter& exporter, const monitor::FleetHealth& health) {
  // Sources are callbacks that write into the exposition through w. The process figures are read
  // inside their callback and not here, so they are as fresh as the call that writes them.
  exporter.AddSource([](monitor::ExpositionWriter& w) {
    monitor::WriteBuildInfo(cli::Version(), cli::Revision(), w);
  });
  exporter.AddSource([](monitor::ExpositionWriter& w) {
    monitor::WriteProcessMetrics(monitor::ReadProcessFigures(), w);
  });
  // Holds a reference to health, so health has to outlive the exporter. Watch sees to that by
  // declaring it first.
  exporter.AddSource([&health](monitor::ExpositionWriter& w) { health.Write(w); });
}

// The HTTP server with /metrics, the landing page at /, the health endpoints and the web
// view when there is one, listening; told on standard error where (with port 0, the port the
// system picked). Null with the reason told.
std::unique_ptr<monitor::HttpServer> Serve(const MonitorOptions& o, const monitor::WebConfig& web,
                                           monitor::MetricsExporter& exporter,
                                           monitor::FleetHealth& health, monitor::WebView* view) {
  // The handlers are put on the server before it starts listening, so the first client to get
  // through finds the pages in place.
  auto server = std::make_unique<monitor::HttpServer>();
  exporter.ServeOn(*server);
  health.ServeOn(*server);
  monitor::LandingPage page;
  page.version = cli::Version();
  page.ServeOn(*server);
  // The web view after the landing page: its fleet page takes "/" over.
  if (view != nullptr) view->ServeOn(*server);
  std::string error;
  // Taking the address can fail, for example when the port is in use. The server is then dropped
  // with the returned null, and Watch ends with status 1 before a modem is contacted.
  if (!server->Start(o.listenAddress, &web, &error)) {
    TellError("--metrics-listen: " + cli::EscapeName(o.metricsListen) + ": " + error);
    return nullptr;
  }
  logger.Log(LogLevel::kInfo, std::string(kProgram) + ": listening on " + server->Address() + "\n",
             "listening", {{"address", server->Address()}});
  return server;
}

int Watch(const MonitorOptions& o, const Fleet& fleet) {
  const std::vector<monitor::FleetModem>& modems = fleet.modems;
  // Metrics or a history make even one modem a service. It is then driven by the fleet loop, which
  // reconnects, instead of ending at the first loss.
  const bool service = !o.metricsListen.empty() || !o.historyPath.empty();
  // The order of these locals is their lifetime, as they are destroyed in reverse: the history
  // goes before historyMetrics, which its callback points to, and the server before the view, the
  // exporter and health, which it serves. Moving a declaration can leave a thread with a dangling
  // pointer.
  monitor::FleetHealth health;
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
    monitor::MetricsOptions metrics;
    metrics.perModemHistogram = o.perModemHistogram;
    exporter = std::make_unique<monitor::MetricsExporter>(metrics);
    AddServiceSeries(*exporter, health);
    if (o.web) view = std::make_unique<monitor::WebView>(monitor::WebViewOptions{});
    server = Serve(o, web, *exporter, health, view.get());
    if (!server) return 1;
  }
  if (!o.historyPath.empty()) {
    monitor::HistoryOptions options;
    options.retainDays = static_cast<int>(o.retainDays);
    options.retainRawDays = static_cast<int>(o.retainRawDays);
    options.queueBytes = static_cast<std::size_t>(o.historyQueueBytes);
    options.checkLimitBytes = static_cast<std::uint64_t>(o.historyCheckBytes);
    // Captures nothing, since the logger is a global that outlives the writer. The level is
    // derived from the line's own text, so a return to normal need not be logged like a failure.
    options.onStateLine = [](const std::string& line) {
      logger.Log(monitor::HistoryLineLevel(line),
                 std::string(kProgram) + ": history: " + line + "\n", "history: " + line);
    };
    if (exporter) {
      historyMetrics = std::make_unique<monitor::HistoryMetrics>(exporter->Registry());
      // Holds a bare pointer, valid because historyMetrics is declared before the history and so
      // destroyed after it. Without --metrics-listen there is no registry, and onCounts is left
      // unset.
      options.onCounts = [m = historyMetrics.get()](const monitor::HistoryCounts& counts) {
        m->Show(counts);
      };
    }
    // Opened before the collector is built and before a modem is contacted, so an unusable
    // database ends the run early. The server may be listening by then; it is closed as the
    // function returns.
    history = monitor::HistoryWriter::Open(o.historyPath, options, &error);
    if (!history) {
      TellError("--history: " + error);
      return 1;
    }
  }
  // One modem alone is watched as the window watches it, with the window's login; a login
  // of its own (user=, --credentials) is the fleet's.
  const bool ownLogin =
      !o.source.credentialsFile.empty() || (!modems.empty() && !modems.front().user.empty());
  // ownLogin looks at the first modem alone, which is enough because it matters only when the list
  // has exactly one. A credentials file counts as a login of its own even if it has no line for
  // this modem. An empty list, as a shard may get, goes to the fleet loop.
  const bool single = modems.size() == 1 && !service && !ownLogin;
  // The second column flag adds the modem's name. One address with --history gets no name column;
  // the same modem from a --modems file does, since a reload could add others and change the
  // line's shape midway. One modem from a file without service or login is watched singly, and has
  // none.
  monitor::CollectorOptions options;
  // A fleet of a modems file may grow at a reload: its lines name their modem from the start.
  options.columns = {o.timestamps, modems.size() > 1 || (!single && !o.source.modemsFile.empty()),
                     o.stats};
  options.json = o.json;
  options.lines = !o.noLines;
  options.log = &logger;
  options.saveDir = o.saveDir;
  options.intervalMs = o.intervalMs;
  options.count = o.count;
  // The exporter and the history are passed as bare pointers and are null when their options are
  // absent. Both are declared earlier, so they outlive the collector.
  monitor::Collector collector(modems, options, exporter.get(), history.get(), stdout, stderr);
  if (exporter) health.ReadyWhen([e = exporter.get()] { return e->EveryModemAttempted(); });
  if (view) collector.SetObserver(view.get());
  // Printed before polling begins, so the column names come ahead of the first frame's line.
  if (o.header) collector.PrintHeader();
  // What SIGHUP reads again: the fleet adds its modems step; a web configuration would add
  // its own step here, beside the server it configures.
  monitor::Reloader reloader(kProgram, exporter.get(), logger);
  // The plain wording is empty, so the start is told in the structured log alone; the same goes
  // for the stop at the end.
  logger.Log(LogLevel::kInfo, "", "started",
             {{"version", cli::Version()}, {"modems", std::to_string(modems.size())}});
  // Every other thread has started, with the stop signals blocked: from here this one alone
  // takes them, and they cut its waits short.
  plat::PrepareCancelWaits();
  // Comes after PrepareCancelWaits because OnSignal calls CancelWaits. A stop signal sent during
  // the setup above has been held back by the block, and takes effect from here on.
  plat::HandleStopSignals(OnSignal);
  const int status = single ? WatchOne(o, modems.front().address, collector)
                            : WatchFleet(o, fleet, collector, reloader, health);
  bool historyLost = false;
  if (history) {
    (void)history->Flush(10000);
    // Closed before the dropped frames are counted, so that those which could not be written at
    // the end are in the number. Reading Dropped earlier could turn a loss into status 0.
    history->Close();
    historyLost = history->Dropped() > 0;
  }
  std::fflush(stdout);
  // Lost data turns only a success into 1. If the one modem was lost (status 2) and a frame could
  // not be saved too, the exit status stays 2.
  const int exit = status == 0 && (collector.SaveFailed() || historyLost) ? 1 : status;
  logger.Log(LogLevel::kInfo, "", "stopped", {{"status", std::to_string(exit)}});
  return exit;
}

}  // namespace

int main(int argc, char** argv) {
  MonitorOptions options;
  // -1 is the one value that means "go on". --help yields 0, which also has to end the program,
  // hence the test for >= 0.
  const int parsed = ParseArgs(argc, argv, &options);
  if (parsed >= 0) return parsed;
  // Done before anything that may call Refuse or TellError, so that a report's errors and refused
  // files already come in the format asked for.
  if (options.structuredLog) logger.Structure(options.logLevel, options.logFormat);
  // A report leaves before the signals are blocked. It has no handler to stop it, so an interrupt
  // must keep its ordinary effect here.
  if (options.report) return PrintReport(options);
  // Before anything starts a thread (the metrics endpoint's, the history writer's), so that
  // every thread but this one keeps the stop signals blocked.
  plat::BlockStopSignals();
  Fleet fleet;
  // Reads the files before the server and the history exist, so a mistake in them costs nothing
  // but the message.
  if (!GatherModems(options, &fleet.modems, &fleet.credentials)) return cli::kExitUsage;
  const std::vector<monitor::FleetModem>& modems = fleet.modems;
  // A fleet beyond the open files the process may have would fail at random connects, and
  // each failure be tried again: it is refused before anything starts.
  const long openFiles = plat::RaiseOpenFileLimit();
  fleet.openFiles = openFiles;
  // Without the endpoint no connections are set aside. With it the server's full limit is, even if
  // few clients ever come.
  fleet.httpConnections = options.metricsListen.empty() ? 0 : monitor::HttpServer::kConnectionLimit;
  std::string tooMany;
  // By the text of --help a modem takes about three descriptors and the endpoint up to 512, so 100
  // modems with metrics need somewhat over 800. The limit was raised just before, so the check is
  // made against what the process really got.
  if (!monitor::FitsOpenFiles(modems.size(), fleet.httpConnections, openFiles, &tooMany)) {
    return Refuse(tooMany + " (ulimit -Hn)");
  }
  // A file size limit reached by the history is a full disk (the write fails), not an end.
  std::signal(SIGXFSZ, SIG_IGN);
  return Watch(options, fleet);
}
