#pragma once
// What a reload changes in a running fleet: the modems whose line is the same (name, address
// and user) keep their slot, and with it their session and their series; every other modem
// of the old list is removed and every other one of the new list added. A modem whose name
// changed is so one removal and one addition, as is one whose address or user changed. The
// slot is the index by which the fleet loop and the collector know a modem: an added modem
// takes the lowest free slot (a removed modem's included), else one past the last.
#include <cstddef>
#include <utility>
#include <vector>

#include "monitor/FleetLoop.h"

namespace monitor {

struct FleetChange {
  std::vector<std::size_t> removed;                       // slots, ascending
  std::vector<std::pair<std::size_t, FleetModem>> added;  // slot, modem; in the new list's order
  std::size_t unchanged = 0;
};

// From the modems in their slots (null: a free slot) to the list wanted (names unique).
FleetChange PlanFleetChange(const std::vector<const FleetModem*>& current,
                            const std::vector<FleetModem>& wanted);

}  // namespace monitor
