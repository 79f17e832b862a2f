// savro-monitor ADDRESS: real-time update without a window, for logging and scripts. Connects
// as the program does, fetches a frame right away and then every --interval-ms, and prints one
// line per frame as savro-evm does, numbered from 1.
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
#include "tools/FrameLine.h"

namespace {

const char kUsage[] =
    "Usage: savro-monitor [options] ADDRESS\n"
    "Connects to the modem at ADDRESS (host, host:port or [v6]:port; port 21 by default),\n"
    "reads a frame at once and then one every interval, and prints a line per frame, fields\n"
    "separated by a tab: frame number (from 1), model, modulation, EVM in dB (%.4f; '-' for\n"
    "NONE, 'inf' on ideal points, -1.0000 when the model has no constellation for it).\n"
    "  --interval-ms N   time between reads, in milliseconds (1000)\n"
    "  --count N         stop after N frames (default: until interrupted)\n"
    "  --stats           statistics from the first frame on: adds minimum, maximum, mean\n"
    "  --save DIR        also write each frame's bytes to DIR/frame-000001.bin, ...,\n"
    "                    and a line per frame to DIR/frames.tsv: the file's path and\n"
    "                    the time it arrived (2026-12-20T22:37:19.123Z), tab-separated\n"
    "Exit status 2 when the modem cannot be reached or the connection is lost.\n";

volatile std::sig_atomic_t interrupted = 0;
void OnSignal(int) { interrupted = 1; }

struct MonitorOptions {
  const char* address = nullptr;
  long intervalMs = 1000;
  long count = -1;
  bool stats = false;
  std::string saveDir;
};

bool ParseCount(const char* text, long* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0) return false;
  *out = value;
  return true;
}

// False on a usage error; *help for --help.
bool ParseArgs(int argc, char** argv, MonitorOptions* o, bool* help) {
  *help = false;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    const bool hasValue = k + 1 < argc;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      *help = true;
      return true;
    } else if (std::strcmp(arg, "--stats") == 0) {
      o->stats = true;
    } else if (std::strcmp(arg, "--interval-ms") == 0 && hasValue) {
      if (!ParseCount(argv[++k], &o->intervalMs)) return false;
    } else if (std::strcmp(arg, "--count") == 0 && hasValue) {
      if (!ParseCount(argv[++k], &o->count)) return false;
    } else if (std::strcmp(arg, "--save") == 0 && hasValue) {
      o->saveDir = argv[++k];
    } else if (arg[0] == '-' || o->address != nullptr) {
      return false;
    } else {
      o->address = arg;
    }
  }
  return o->address != nullptr;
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
                                std::chrono::steady_clock::duration(std::chrono::milliseconds(50)));
    std::this_thread::sleep_for(slice);
  }
}

int Monitor(const MonitorOptions& o, CScope& scope) {
  scope.address = o.address;
  if (!scope.Connect()) {
    std::fputs("Unable to Connect to the ftp server.\n", stderr);
    return 2;
  }
  auto next = std::chrono::steady_clock::now();
  for (long frame = 1; (o.count < 0 || frame <= o.count) && !interrupted; ++frame) {
    if (frame > 1) SleepUntil(next);
    if (interrupted) break;
    next += std::chrono::milliseconds(o.intervalMs);
    if (!scope.FetchFrame()) {
      scope.Disconnect();
      std::fputs("Lost ftp connection to the modem.\n", stderr);
      return 2;
    }
    if (o.stats && frame == 1) scope.EnableStats();
    std::printf("%s\n", FrameLine(std::to_string(frame).c_str(), scope, o.stats).c_str());
    std::fflush(stdout);
  }
  scope.Disconnect();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  MonitorOptions options;
  bool help = false;
  if (!ParseArgs(argc, argv, &options, &help)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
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
  return status == 0 && saver.failed ? 1 : status;
}
