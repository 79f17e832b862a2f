/*
 * Keeps the time of the last polling cycle and a one-way ready flag in atomics, so that the
 * polling thread can write while the HTTP handlers read. CycleEnded feeds both Healthy and Write,
 * and ReadyWhen installs the check that Ready asks until it first says yes.
 */
#include "monitor/FleetHealth.h"

#include "monitor/Exposition.h"
#include "monitor/HttpServer.h"
#include "monitor/TimeText.h"
#include "platform/ftp/NetSocket.h"

namespace monitor {

namespace {

HttpResponse Answer(bool ok, const char* okText) {
  HttpResponse response;
  response.status = ok ? 200 : 503;
  response.body = ok ? okText : "Service Unavailable\n";
  return response;
}

}  // namespace

FleetHealth::FleetHealth(std::function<std::int64_t()> monotonicMs,
                         std::function<std::int64_t()> wallMs)
    : monotonic(monotonicMs ? std::move(monotonicMs) : plat::MonotonicMs),
      wall(wallMs ? std::move(wallMs) : WallClockMs) {}

void FleetHealth::CycleEnded() {
  lastCycleWallMs.store(wall());
  lastCycleMs.store(monotonic());
}

void FleetHealth::ReadyWhen(std::function<bool()> everyModemAttempted) {
  // A later call is ignored, because another thread may already be calling readyCheck.
  if (checking.load()) return;
  readyCheck = std::move(everyModemAttempted);
  // Stored last: a thread that sees this flag set also sees the finished readyCheck, which has no
  // lock.
  checking.store(true);
}

bool FleetHealth::Healthy() const {
  const std::int64_t last = lastCycleMs.load();
  // A negative time means no cycle has ended yet and counts as healthy.
  return last < 0 || monotonic() - last < kStuckMs;
}

bool FleetHealth::Ready() const {
  // Once true it stays true, and the check is not asked again.
  if (ready.load()) return true;
  if (!checking.load() || !readyCheck()) return false;
  ready.store(true);
  return true;
}

void FleetHealth::ServeOn(HttpServer& server) {
  // The handlers hold this object's address, so it must outlive their use by the server.
  server.Handle("/-/healthy", [this](const HttpRequest&) {
    return Answer(Healthy(), "savro-monitor is Healthy.\n");
  });
  server.Handle("/-/ready", [this](const HttpRequest&) {
    return Answer(Ready(), "savro-monitor is Ready.\n");
  });
}

void FleetHealth::Write(ExpositionWriter& writer) const {
  const std::int64_t wallMs = lastCycleWallMs.load();
  if (wallMs < 0) return;
  writer.Family("savro_last_poll_cycle_timestamp_seconds",
                "When the polling loop last ended a cycle (a wait of at most 200 ms and the "
                "modems then due), seconds since the epoch",
                "gauge");
  writer.Sample("savro_last_poll_cycle_timestamp_seconds", "",
                static_cast<double>(wallMs) / 1000.0);
}

}  // namespace monitor
