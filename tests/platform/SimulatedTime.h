#pragma once
// Runs the layer on a scripted clock for as long as it lives, starting at the system clock's
// present moment so that timers set before and after read one timeline; the system's clock
// comes back at its end.
#include "platform/Clock.h"

class SimulatedTime {
 public:
  SimulatedTime() : clock(plat::SystemClock().NowMs()) { plat::SetLayerClock(&clock); }
  ~SimulatedTime() { plat::SetLayerClock(nullptr); }
  SimulatedTime(const SimulatedTime&) = delete;
  SimulatedTime& operator=(const SimulatedTime&) = delete;

  std::int64_t NowMs() const { return clock.NowMs(); }

  plat::ScriptedClock clock;
};
