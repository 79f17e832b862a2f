// Frames a second of one fleet loop fetching from modems as fast as it can (interval 0),
// second by second, with the TIME_WAIT sockets on this host: the data connections' rate
// holds only when their closed connections do not take the ports new ones need.
// Usage: fleet_rate_bench [--pipeline] [--interval-ms N] [--modems FILE] SECONDS [ADDRESS...]
// (--pipeline: PORT and RETR sent together; --interval-ms: each modem's interval, 0 by
// default; --modems: a modems file, such as savro-modem-sim --modems-out writes). At the end:
// frames against those an interval allows, fetch durations, CPU time and resident memory.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <algorithm>

#include "monitor/FleetLoop.h"
#include "monitor/ModemList.h"
#include "platform/ftp/NetSocket.h"

namespace {

// Sockets in TIME_WAIT (state 06) on this host, IPv4 and IPv6.
int TimeWaitSockets() {
  int count = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      char state[8] = {};
      if (std::sscanf(line.c_str(), "%*s %*s %*s %7s", state) == 1 && std::string(state) == "06") {
        ++count;
      }
    }
  }
  return count;
}

struct Counter : monitor::FleetListener {
  void Frame(std::size_t, const unsigned char*, std::size_t, std::int64_t durationMs) override {
    ++frames;
    totalMs += durationMs;
    longestMs = std::max(longestMs, durationMs);
  }
  void Failed(std::size_t, monitor::FailureReason reason, DWORD, const char*) override {
    ++failures;
    std::fprintf(stderr, "failure: %s\n", monitor::ReasonName(reason));
  }
  void Up(std::size_t, bool) override {}
  long frames = 0;
  long failures = 0;
  std::int64_t totalMs = 0;
  std::int64_t longestMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  monitor::FleetOptions options;
  options.intervalMs = 0;
  std::vector<monitor::FleetModem> modems;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    const std::string option = argv[first];
    if (option == "--pipeline") {
      options.pipelineRetr = true;
    } else if (option == "--interval-ms" && first + 1 < argc) {
      options.intervalMs = std::atoll(argv[++first]);
    } else if (option == "--modems" && first + 1 < argc) {
      std::vector<monitor::ModemEntry> entries;
      std::string error;
      if (!monitor::ReadModemList(argv[++first], &entries, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      for (const auto& e : entries) modems.push_back({e.name, e.address});
    } else {
      break;
    }
  }
  if (argc < first + 1) {
    std::fprintf(stderr,
                 "usage: fleet_rate_bench [--pipeline] [--interval-ms N] [--modems FILE] "
                 "SECONDS [ADDRESS...]\n");
    return 64;
  }
  const int seconds = std::atoi(argv[first]);
  for (int k = first + 1; k < argc; ++k)
    modems.push_back({"m" + std::to_string(k - first), argv[k]});
  Counter counter;
  monitor::FleetLoop loop(modems, options, counter);
  std::printf("second\tframes\ttime_wait\tfailures\n");
  long previous = 0;
  for (int s = 1; s <= seconds; ++s) {
    const std::int64_t end = plat::MonotonicMs() + 1000;
    while (plat::MonotonicMs() < end) {
      if (!loop.RunOnce(static_cast<int>(end - plat::MonotonicMs()))) return 1;
    }
    std::printf("%d\t%ld\t%d\t%ld\n", s, counter.frames - previous, TimeWaitSockets(),
                counter.failures);
    std::fflush(stdout);
    previous = counter.frames;
  }
  if (counter.frames > 0) {
    std::printf("frames %ld, mean fetch %.1f ms, longest %lld ms\n", counter.frames,
                static_cast<double>(counter.totalMs) / static_cast<double>(counter.frames),
                static_cast<long long>(counter.longestMs));
  }
  if (options.intervalMs > 0) {
    const long expected =
        static_cast<long>(modems.size()) * seconds * 1000 / static_cast<long>(options.intervalMs);
    std::printf("expected at most %ld: %.1f %%\n", expected,
                100.0 * static_cast<double>(counter.frames) / static_cast<double>(expected));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("cpu %.2f s (%.1f %% of one core), max resident %ld KiB, modems %zu\n", cpu,
              100.0 * cpu / seconds, usage.ru_maxrss, modems.size());
  return 0;
}
