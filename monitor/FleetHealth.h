#pragma once
// Whether the monitor is alive and ready, as Prometheus answers for itself:
//   /-/healthy  200 "savro-monitor is Healthy." while the polling loop turns (and before its
//               first turn, while the monitor starts); 503 once it has not turned for
//               kStuckMs: it is stuck, and a supervisor may restart it
//   /-/ready    200 "savro-monitor is Ready." once every modem has had its first attempt
//               end (a frame or a failure); 503 "Service Unavailable" before
// and the series
//   savro_last_poll_cycle_timestamp_seconds  when the polling loop last ended a cycle
//
// A polling cycle is one turn of the loop: it waits for the modems' sockets or the nearest
// deadline (at most 200 ms) and then advances every modem that is due. It ends at least five
// times a second while the monitor runs, whether or not any modem answers, so the series
// stands still only when the loop does.
#include <atomic>
#include <cstdint>
#include <functional>

namespace monitor {

class ExpositionWriter;
class HttpServer;

class FleetHealth {
 public:
  static constexpr std::int64_t kStuckMs = 10000;

  // `monotonicMs` and `wallMs`: the clocks (the system's when null).
  explicit FleetHealth(std::function<std::int64_t()> monotonicMs = nullptr,
                       std::function<std::int64_t()> wallMs = nullptr);

  // The loop ended a cycle (on the polling thread).
  void CycleEnded();
  // From now on ready once `everyModemAttempted` says so (once the modems are known); it is
  // asked on the serving thread and must not wait long.
  void ReadyWhen(std::function<bool()> everyModemAttempted);

  bool Healthy() const;
  bool Ready() const;

  // /-/healthy and /-/ready on `server` (before it starts).
  void ServeOn(HttpServer& server);
  // savro_last_poll_cycle_timestamp_seconds, once a cycle has ended.
  void Write(ExpositionWriter& writer) const;

 private:
  std::function<std::int64_t()> monotonic;
  std::function<std::int64_t()> wall;
  std::atomic<std::int64_t> lastCycleMs{-1};      // monotonic; -1 before the first
  std::atomic<std::int64_t> lastCycleWallMs{-1};  // the same instant by the wall clock
  std::function<bool()> readyCheck;               // set once, before it is published
  std::atomic<bool> checking{false};
  mutable std::atomic<bool> ready{false};
};

}  // namespace monitor
