/*
 * Picks the clock the layer reads: one file-wide pointer, null at first, replaces the system's
 * clock while set.
 */
#include "platform/Clock.h"

#include "platform/ftp/NetSocket.h"

namespace plat {

namespace {

class MonotonicClock : public Clock {
 public:
  std::int64_t NowMs() const override { return MonotonicMs(); }
};

ScriptedClock* scriptedLayerClock = nullptr;

}  // namespace

const Clock& SystemClock() {
  static const MonotonicClock clock;
  return clock;
}

// Chosen at each call; a reference kept across SetLayerClock still names the earlier clock.
const Clock& LayerClock() {
  if (scriptedLayerClock) return *scriptedLayerClock;
  return SystemClock();
}

ScriptedClock* ScriptedLayerClock() { return scriptedLayerClock; }

void SetLayerClock(ScriptedClock* clock) { scriptedLayerClock = clock; }

}  // namespace plat
