// An exporter to be scraped by a real Prometheus: serves fixed figures for three modems (and
// MORE others, sim-0 ... , EVM 20 dB) on a loopback port the system picks, prints "listening
// on 127.0.0.1:PORT", and serves until SIGTERM or SIGINT.
//   exporter_child [MORE]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <limits>

#include "monitor/MetricsExporter.h"

namespace {

volatile std::sig_atomic_t stop = 0;
void OnSignal(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::string error;
  auto exporter = monitor::MetricsExporter::Start("127.0.0.1:0", &error);
  if (!exporter) {
    std::fprintf(stderr, "exporter_child: %s\n", error.c_str());
    return 1;
  }
  const struct {
    const char* modem;
    double evm;
  } modems[] = {
      {"north", 27.5}, {"south", 14.25}, {"ideal", std::numeric_limits<double>::infinity()}};
  for (const auto& m : modems) {
    monitor::FrameRecord frame;
    frame.modem = m.modem;
    frame.timeMs = 1797806239123;
    frame.model = "PTV-Mz";
    frame.modulation = "8PSK";
    frame.evmDb = m.evm;
    exporter->Up(m.modem, true);
    exporter->Frame(frame, false);
  }
  const int more = argc > 1 ? std::atoi(argv[1]) : 0;
  for (int k = 0; k < more; ++k) {
    monitor::FrameRecord frame;
    frame.modem = "sim-" + std::to_string(k);
    frame.timeMs = 1797806239123 + k;
    frame.model = "PTV-380";
    frame.modulation = "16QAM";
    frame.evmDb = 20.0;
    exporter->Up(frame.modem, true);
    exporter->Frame(frame, false);
  }
  std::printf("listening on 127.0.0.1:%d\n", exporter->Port());
  std::fflush(stdout);
  sigset_t none;
  sigemptyset(&none);
  while (!stop) sigsuspend(&none);
  return 0;
}
