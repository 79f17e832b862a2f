// A history writer to be killed: writes frames of the modem named on its command line, numbered
// from 1, as fast as the writer takes them, and prints "committed N" after each commit, so
// that the test that kills it knows which frames were committed before the kill.
//   history_child DATABASE MODEM
#include <cstdio>
#include <string>
#include <thread>

#include "monitor/HistoryWriter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: history_child DATABASE MODEM\n", stderr);
    return 64;
  }
  monitor::HistoryOptions options;
  options.batchDelayMs = 5;
  options.batchLimit = 500;
  options.queueLimit = 2000;
  std::string error;
  auto writer = monitor::HistoryWriter::Open(argv[1], options, &error);
  if (!writer) {
    std::fprintf(stderr, "history_child: %s\n", error.c_str());
    return 1;
  }
  writer->OnCommit([](std::uint64_t committed) {
    std::printf("committed %llu\n", static_cast<unsigned long long>(committed));
    std::fflush(stdout);
  });
  monitor::FrameRecord record;
  record.modem = argv[2];
  record.model = "RDX-7310";
  record.modulation = "QPSK";
  for (long frame = 1;; ++frame) {
    // A full queue would drop the oldest frame: the writer thread catches up first.
    while (writer->Counts().waiting >= options.queueLimit) std::this_thread::yield();
    record.frame = frame;
    record.timeMs = 1797806239000 + frame;
    record.evmDb = 20.0 + static_cast<double>(frame % 100) / 10.0;
    writer->Add(record, 1000);
  }
}
