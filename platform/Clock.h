#pragma once
// Time as the layer reads it: milliseconds of a clock that never goes back. The program runs
// on the system's monotonic clock. A test can run the layer on a scripted clock instead, one
// that stands still until it is moved: the window timers, Sleep, SleepPumping and the message
// loops then move it on to the next moment something is due instead of waiting for it, so
// that seconds of the program's waits pass in no time and in the same order. The FTP client
// reads its deadlines from a clock it is given, the system's or a test's scripted one.
#include <cstdint>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() const = 0;
};

// The monotonic clock of the system.
const Clock& SystemClock();

// A clock that moves only when told, and never back.
class ScriptedClock : public Clock {
 public:
  explicit ScriptedClock(std::int64_t startMs = 0) : now(startMs) {}
  std::int64_t NowMs() const override { return now; }
  // To the moment atMs, unless the clock is past it already.
  void AdvanceTo(std::int64_t atMs) {
    if (atMs > now) now = atMs;
  }
  void Advance(std::int64_t ms) { AdvanceTo(now + ms); }

 private:
  std::int64_t now;
};

// The clock of the layer's timers, sleeps and message loops: the system's, unless
// SetLayerClock gave a scripted one (nullptr gives the system's back). The scripted clock
// must outlive its use; timers set meanwhile keep their due moments on it.
const Clock& LayerClock();
ScriptedClock* ScriptedLayerClock();  // nullptr while the layer runs on the system's clock
void SetLayerClock(ScriptedClock* clock);

}  // namespace plat
