#pragma once
// The history's own series, on the exporter's registry:
//   savro_history_rows_written_total             rows committed
//   savro_history_frames_dropped_total{reason}   queue_full, database_damaged, run_ended (from 0)
//   savro_history_queue_frames                   frames waiting to be written
//   savro_history_up                             1 while batches commit, 0 while they fail
// fed with the writer's counts (HistoryOptions::onCounts).
#include <array>

#include "monitor/HistoryWriter.h"

namespace prometheus {
class Counter;
class Gauge;
class Registry;
}

namespace monitor {

class HistoryMetrics {
 public:
  explicit HistoryMetrics(prometheus::Registry& registry);
  HistoryMetrics(const HistoryMetrics&) = delete;
  HistoryMetrics& operator=(const HistoryMetrics&) = delete;

  // The writer's counts: the counters go up by what is new since the last call. Called by
  // the writer one call at a time.
  void Show(const HistoryCounts& counts);

 private:
  prometheus::Counter* written;
  std::array<prometheus::Counter*, kHistoryDropCount> dropped{};
  prometheus::Gauge* waiting;
  prometheus::Gauge* up;
  HistoryCounts shown;
};

}
