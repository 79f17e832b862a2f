// savro-monitor ADDRESS: real-time update without a window, for logging and scripts. Connects
// as the program does, fetches a frame right away and then every --interval-ms, and prints one
// line per frame as savro-evm does, numbered from 1. A failure is reported with the window's
// own words and then the reason; SIGINT and SIGTERM end it at once, even inside a wait.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "display/CScope.h"
#include "foundation/UtcTime.h"
#include "link/FrameTap.h"
#include "link/LinkFailure.h"
#include "monitor/TimeText.h"
#include "platform/LastError.h"
#include "platform/ftp/NetSocket.h"
#include "tools/FrameLine.h"
#include "tools/ToolCli.h"

namespace {

constexpr char kProgram[] = "savro-monitor";

const char kUsage[] =
    "Usage: savro-monitor [OPTION]... [--] ADDRESS\n"
    "Watches the modem at ADDRESS without a window: connects as the program does, reads a\n"
    "frame at once and then one every interval, and prints a line per frame on standard\n"
    "output.\n"
    "\n"
    "ADDRESS is a host name or an IP address, optionally with :PORT ([IPv6]:PORT for IPv6);\n"
    "the port is 21 when none is given. The login is the modem's (user rdx7310, no password)\n"
    "unless the settings file names FtpUser and FtpPassword.\n"
    "\n"
    "The fields of a line, separated by tabs, are in this order:\n"
    "  time        with --timestamps: when the frame came, ISO-8601 in UTC with\n"
    "              milliseconds (2026-12-20T22:37:19.123Z)\n"
    "  frame       the frame's number, from 1\n"
    "  model       the modem model the frame names\n"
    "  modulation  the modulation the frame names\n"
    "  evm         the EVM in dB (%.4f; '-' for NONE, 'inf' on ideal points, -1.0000 when\n"
    "              the model has no constellation for the modulation)\n"
    "  min max mean  with --stats: the running minimum, maximum and smoothed mean of the EVM\n"
    "\n"
    "Options:\n"
    "  --interval-ms N  time between reads, in milliseconds (1000)\n"
    "  --count N        stop after N frames (default: until interrupted)\n"
    "  --stats          statistics from the first frame on: adds min, max and mean\n"
    "  --timestamps     starts each line with the time of its frame\n"
    "  --header         prints a first line that names the columns\n"
    "  --save DIR       also writes each frame's bytes to DIR/frame-000001.bin, ... (DIR is\n"
    "                   made when it does not exist), and a line per frame to\n"
    "                   DIR/frames.tsv: the file's path and the time it arrived\n"
    "                   (2026-12-20T22:37:19.123Z), tab-separated\n"
    "  --timeout-ms N   the deadline of each read of a frame, and of connecting with the\n"
    "                   login, in milliseconds (default: the settings' FetchTimeoutMs, else\n"
    "                   5000, and ConnectTimeoutMs, else 10000); a single wait for the\n"
    "                   modem within them still ends after 5000 ms of silence\n"
    "  --help           prints this help and exits\n"
    "  --version        prints the version and exits\n"
    "  --               ends the options: what follows is the address\n"
    "\n"
    "When the modem cannot be reached, standard error gets \"Unable to Connect to the ftp\n"
    "server.\", and when the connection is lost \"Lost ftp connection to the modem.\"; the\n"
    "next line, \"reason: ADDRESS: WHAT\", says what happened: connection refused, timed\n"
    "out connecting, no greeting, login refused, name not found, address not valid, port\n"
    "out of range, data connection not made, reply too long, timed out, connection closed\n"
    "by the modem, refused by the server, the frame was too short, ...; followed by the\n"
    "server's reply where it is the reason, with control characters escaped.\n"
    "\n"
    "SIGINT and SIGTERM end the run at once, even in the middle of a wait: the connection is\n"
    "closed and the lines printed so far are flushed.\n"
    "\n"
    "Exit status:\n"
    "  0   the count was reached, or SIGINT or SIGTERM ended the run\n"
    "  1   a frame could not be saved (--save)\n"
    "  2   the modem could not be reached, or the connection to it was lost\n"
    "  64  the command line was wrong\n";

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) {
  interrupted = 1;
  plat::CancelWaits();
}

struct MonitorOptions {
  const char* address = nullptr;
  long long intervalMs = 1000;
  long long count = -1;
  long long timeoutMs = 0;  // 0: the settings' or the layer's
  bool stats = false;
  bool timestamps = false;
  bool header = false;
  std::string saveDir;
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

// -1 when the run is to go on, else the exit status (after --help, --version, a usage error).
int ParseArgs(int argc, char** argv, MonitorOptions* o) {
  constexpr long long kDayMs = 24LL * 3600 * 1000;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      if (o->address != nullptr)
        return cli::UsageError(kProgram, std::string("one address only: ") + arg);
      o->address = arg;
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
    } else if (name == "--interval-ms" || name == "--count" || name == "--timeout-ms" ||
               name == "--save") {
      if (k + 1 >= argc) return cli::UsageError(kProgram, name + ": needs a value");
      const char* value = argv[++k];
      int status = 0;
      if (name == "--save") {
        o->saveDir = value;
      } else if (name == "--interval-ms") {
        if (!TakeNumber(arg, value, 0, kDayMs, &o->intervalMs, &status)) return status;
      } else if (name == "--count") {
        if (!TakeNumber(arg, value, 0, 0x7FFFFFFFFFFFFFFFLL, &o->count, &status)) return status;
      } else if (!TakeNumber(arg, value, 1, kDayMs, &o->timeoutMs, &status)) {
        return status;
      }
    } else {
      return cli::UsageError(kProgram, "unknown option: " + name);
    }
  }
  if (o->address == nullptr) return cli::UsageError(kProgram, "no modem address given");
  return -1;
}

struct Saver {
  std::string dir;
  long number = 0;
  bool failed = false;
  std::FILE* times = nullptr;  // DIR/frames.tsv
};

// The frame tap of --save: the bytes exactly as the modem sent them.
void SaveFrame(void* context, const unsigned char* bytes, int length) {
  auto* saver = static_cast<Saver*>(context);
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06ld.bin", ++saver->number);
  const std::string path = saver->dir + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(bytes, 1, static_cast<std::size_t>(length),
                                                      file) == static_cast<std::size_t>(length);
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "savro-monitor: cannot write %s\n", path.c_str());
    saver->failed = true;
  }
  char time[kUtcTimeChars];
  FormatUtcTime(UtcNowMs(), time);
  if (saver->times == nullptr || std::fprintf(saver->times, "%s\t%s\n", path.c_str(), time) < 0 ||
      std::fflush(saver->times) != 0) {
    std::fprintf(stderr, "savro-monitor: cannot write %s/frames.tsv\n", saver->dir.c_str());
    saver->failed = true;
  }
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

void PrintHeader(const MonitorOptions& o) {
  std::string line = o.timestamps ? "time\t" : "";
  line += "frame\tmodel\tmodulation\tevm";
  if (o.stats) line += "\tmin\tmax\tmean";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void SetDeadlines(const MonitorOptions& o, const CScope& scope) {
  if (o.timeoutMs <= 0) return;
  const DWORD ms = static_cast<DWORD>(o.timeoutMs);
  plat::InternetSetOptionA(scope.hSession, plat::INTERNET_OPTION_LOGIN_DEADLINE_MS, &ms, sizeof ms);
  plat::InternetSetOptionA(scope.hSession, plat::INTERNET_OPTION_FETCH_DEADLINE_MS, &ms, sizeof ms);
}

int Monitor(const MonitorOptions& o, CScope& scope) {
  scope.address = o.address;
  SetDeadlines(o, scope);
  if (o.header) PrintHeader(o);
  if (!scope.Connect()) {
    if (interrupted) return 0;
    ReportFailure("Unable to Connect to the ftp server.", o.address, true);
    return 2;
  }
  auto next = std::chrono::steady_clock::now();
  for (long long frame = 1; (o.count < 0 || frame <= o.count) && !interrupted; ++frame) {
    if (frame > 1) SleepUntil(next);
    if (interrupted) break;
    next += std::chrono::milliseconds(o.intervalMs);
    plat::SetLastError(plat::ERROR_SUCCESS);
    if (!scope.FetchFrame()) {
      if (interrupted) break;
      ReportFailure("Lost ftp connection to the modem.", o.address, false);
      scope.Disconnect();
      return 2;
    }
    if (o.stats && frame == 1) scope.EnableStats();
    const std::string line = FrameLine(std::to_string(frame).c_str(), scope, o.stats);
    if (o.timestamps) {
      std::printf("%s\t%s\n", monitor::FormatUtcMs(monitor::WallClockMs()).c_str(), line.c_str());
    } else {
      std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
  }
  scope.Disconnect();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  MonitorOptions options;
  const int parsed = ParseArgs(argc, argv, &options);
  if (parsed >= 0) return parsed;
  plat::PrepareCancelWaits();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  Saver saver;
  if (!options.saveDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.saveDir, error);
    saver.dir = options.saveDir;
    saver.times = std::fopen((saver.dir + "/frames.tsv").c_str(), "w");
    SetFrameTap(SaveFrame, &saver);
  }
  CScope scope(nullptr);
  const int status = Monitor(options, scope);
  if (saver.times != nullptr && std::fclose(saver.times) != 0) saver.failed = true;
  std::fflush(stdout);
  return status == 0 && saver.failed ? 1 : status;
}
