// Frames a second of one fleet loop fetching from modems as fast as it can (interval 0),
// second by second, with the TIME_WAIT sockets on this host: the data connections' rate
// holds only when their closed connections do not take the ports new ones need.
// Usage: fleet_rate_bench [--pipeline] SECONDS ADDRESS...
// (--pipeline: PORT and RETR sent together)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/FleetLoop.h"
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
  }
  void Failed(std::size_t, monitor::FailureReason reason, DWORD, const char*) override {
    ++failures;
    std::fprintf(stderr, "failure: %s\n", monitor::ReasonName(reason));
  }
  void Up(std::size_t, bool) override {}
  long frames = 0;
  long failures = 0;
  std::int64_t totalMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  monitor::FleetOptions options;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--pipeline") {
    options.pipelineRetr = true;
    ++first;
  }
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: fleet_rate_bench [--pipeline] SECONDS ADDRESS...\n");
    return 64;
  }
  const int seconds = std::atoi(argv[first]);
  std::vector<monitor::FleetModem> modems;
  for (int k = first + 1; k < argc; ++k)
    modems.push_back({"m" + std::to_string(k - first), argv[k]});
  options.intervalMs = 0;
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
    std::printf("frames %ld, mean fetch %.1f ms\n", counter.frames,
                static_cast<double>(counter.totalMs) / static_cast<double>(counter.frames));
  }
  return 0;
}
