// What the fleet collector's outputs cost per frame, on the polling thread: queueing a frame
// for the SQLite history, and the same with the history committed to disk (the writer thread's
// sustained rate); updating a modem's Prometheus series; one JSON line.
#include <benchmark/benchmark.h>

#include <string>

#include "monitor/LineFormat.h"
#include "monitor/HistoryWriter.h"
#include "monitor/MetricsExporter.h"
#include "tests/dialogs/TempDir.h"

namespace {

monitor::FrameRecord Record(int modem, long frame) {
  monitor::FrameRecord r;
  r.modem = "sim-" + std::to_string(modem);
  r.frame = frame;
  r.timeMs = 1797806239123 + frame;
  r.model = "PTV-380";
  r.modulation = "16QAM";
  r.evmDb = 20.0 + static_cast<double>(frame % 97) / 10.0;
  r.figures = {{"mer_db", 19.5}};
  return r;
}

// Frames committed per second, sustained: 100 000 frames (100 of each of 1 000 modems) queued
// and written through, in wall-clock time (the writing is on the writer's thread).
void HistoryCommitted(benchmark::State& state) {
  TempDir temp;
  std::string error;
  monitor::HistoryOptions options;
  options.queueLimit = 1 << 20;
  auto writer = monitor::HistoryWriter::Open(temp.path + "/h.db", options, &error);
  long frame = 0;
  for (auto _ : state) {
    for (int round = 0; round < 100; ++round) {
      for (int modem = 0; modem < 1000; ++modem) writer->Add(Record(modem, ++frame), 1000);
    }
    writer->Flush(600000);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(HistoryCommitted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The polling thread's share: one Add (no disk I/O).
void HistoryQueue(benchmark::State& state) {
  TempDir temp;
  std::string error;
  monitor::HistoryOptions options;
  options.queueLimit = 1 << 22;
  auto writer = monitor::HistoryWriter::Open(temp.path + "/h.db", options, &error);
  const monitor::FrameRecord record = Record(1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(writer->Add(record, 1000));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HistoryQueue);

// One frame's update of a modem's series, with 1 000 modems exported.
void ExporterFrame(benchmark::State& state) {
  std::string error;
  auto exporter = monitor::MetricsExporter::Start("127.0.0.1:0", &error);
  for (int modem = 0; modem < 1000; ++modem) exporter->Frame(Record(modem, 1), false);
  long frame = 0;
  for (auto _ : state) {
    ++frame;
    exporter->Frame(Record(static_cast<int>(frame % 1000), frame), false);
    exporter->FetchDuration("sim-1", 0.02);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ExporterFrame);

// One scrape's exposition text with 1 000 modems.
void ExporterScrape(benchmark::State& state) {
  std::string error;
  auto exporter = monitor::MetricsExporter::Start("127.0.0.1:0", &error);
  for (int modem = 0; modem < 1000; ++modem) exporter->Frame(Record(modem, 1), false);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = exporter->Text().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ExporterScrape)->Unit(benchmark::kMillisecond);

void JsonLine(benchmark::State& state) {
  const monitor::FrameRecord record = Record(1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(monitor::JsonLine(record));
}
BENCHMARK(JsonLine);

}  // namespace

BENCHMARK_MAIN();
