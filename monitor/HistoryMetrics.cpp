/*
 * Carries the history writer's running totals over to Prometheus series. The constructor registers
 * the series and keeps pointers to them; Show then compares the totals it is given with those of
 * the previous call, held in shown, because a counter takes increments while the writer reports
 * sums.
 */
#include "monitor/HistoryMetrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

namespace monitor {

HistoryMetrics::HistoryMetrics(prometheus::Registry& registry)
    : written(&prometheus::BuildCounter()
                   .Name("savro_history_rows_written_total")
                   .Help("Rows committed to the history database")
                   .Register(registry)
                   .Add({})),
      waiting(&prometheus::BuildGauge()
                   .Name("savro_history_queue_frames")
                   .Help("Frames waiting in memory to be written to the history")
                   .Register(registry)
                   .Add({})),
      up(&prometheus::BuildGauge()
              .Name("savro_history_up")
              .Help("1 while the history's batches commit, 0 while they fail or it is damaged")
              .Register(registry)
              .Add({})) {
  auto& drops = prometheus::BuildCounter()
                    .Name("savro_history_frames_dropped_total")
                    .Help("Frames given up rather than written to the history, by reason")
                    .Register(registry);
  // Adding a child for each reason now makes all of them appear at 0 before the first drop.
  for (int k = 0; k < kHistoryDropCount; ++k) {
    dropped[static_cast<std::size_t>(k)] =
        &drops.Add({{"reason", HistoryDropName(static_cast<HistoryDrop>(k))}});
  }
  up->Set(1);
}

void HistoryMetrics::Show(const HistoryCounts& counts) {
  // With 100 shown and 120 given, the counter rises by 20. An equal or lower total adds nothing,
  // as a counter must not fall.
  if (counts.written > shown.written) {
    written->Increment(static_cast<double>(counts.written - shown.written));
  }
  for (std::size_t k = 0; k < dropped.size(); ++k) {
    if (counts.dropped[k] > shown.dropped[k]) {
      dropped[k]->Increment(static_cast<double>(counts.dropped[k] - shown.dropped[k]));
    }
  }
  waiting->Set(static_cast<double>(counts.waiting));
  up->Set(counts.up ? 1 : 0);
  shown = counts;
}

}
