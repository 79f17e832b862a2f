/*
 * Compares the modems in their slots with the wanted list and returns the difference, changing
 * neither: modems equal in full keep their slot, and the rest become removals and additions.
 */
#include "monitor/FleetChange.h"

#include <map>
#include <string>

namespace monitor {

FleetChange PlanFleetChange(const std::vector<const FleetModem*>& current,
                            const std::vector<FleetModem>& wanted) {
  std::map<std::string, std::size_t> slotOf;
  for (std::size_t slot = 0; slot < current.size(); ++slot) {
    if (current[slot] != nullptr) slotOf.emplace(current[slot]->name, slot);
  }
  FleetChange change;
  std::vector<bool> kept(current.size(), false);
  std::vector<const FleetModem*> fresh;
  for (const FleetModem& modem : wanted) {
    const auto found = slotOf.find(modem.name);
    if (found != slotOf.end() && *current[found->second] == modem) {
      kept[found->second] = true;
      ++change.unchanged;
    } else {
      fresh.push_back(&modem);
    }
  }
  std::vector<std::size_t> free;
  for (std::size_t slot = 0; slot < current.size(); ++slot) {
    if (kept[slot]) continue;
    if (current[slot] != nullptr) change.removed.push_back(slot);
    // A removed modem's slot is free for reuse at once, so removals must be applied before
    // additions. With slots A, empty, C and wanted A, D, E, slot 2 is removed, D takes 1 and E
    // takes 2.
    free.push_back(slot);
  }
  std::size_t next = current.size();
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    const std::size_t slot = k < free.size() ? free[k] : next++;
    change.added.emplace_back(slot, *fresh[k]);
  }
  return change;
}

}  // namespace monitor
