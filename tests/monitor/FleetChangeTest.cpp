// What a reload changes: a modem whose line is the same keeps its slot, every other one goes
// or comes, and new modems fill the slots that were freed before the fleet grows.
#include <gtest/gtest.h>

#include "monitor/FleetChange.h"

using monitor::FleetModem;

namespace {

// Builds the slot table that PlanFleetChange() takes: one pointer per slot, null where the slot is
// free. The pointers go into `modems`, so that vector must outlive the result. Each number in
// `freeSlots` must be below modems.size(), since the index is not checked.
std::vector<const FleetModem*> Slots(const std::vector<FleetModem>& modems,
                                     const std::vector<int>& freeSlots = {}) {
  std::vector<const FleetModem*> slots;
  for (const FleetModem& m : modems) slots.push_back(&m);
  for (const int slot : freeSlots) slots[static_cast<std::size_t>(slot)] = nullptr;
  return slots;
}

// Keeps the order in which the plan lists its additions, so comparing the result checks that order
// as well as the slots.
std::vector<std::size_t> AddedSlots(const monitor::FleetChange& change) {
  std::vector<std::size_t> slots;
  for (const auto& added : change.added) slots.push_back(added.first);
  return slots;
}

TEST(FleetChange, KeepsTheSameLinesAndChangesTheRest) {
  const std::vector<FleetModem> now = {
      {"a", "10.0.0.1"}, {"b", "10.0.0.2"}, {"c", "10.0.0.3", "ops"}, {"d", "10.0.0.4"}};
  // `removed` and `addedSlots` are slot numbers, not places in `wanted`. In the last case "a"
  // stays in slot 0 though it is listed fourth; b, c and d free slots 1 to 3, which x, y and z
  // take, and w and v extend the fleet with slots 4 and 5.
  const struct {
    const char* what;
    std::vector<FleetModem> wanted;
    std::vector<std::size_t> removed;
    std::vector<std::size_t> addedSlots;
    std::size_t unchanged;
  } cases[] = {
      {"the same", now, {}, {}, 4},
      {"the same in another order", {now[3], now[1], now[0], now[2]}, {}, {}, 4},
      {"one removed", {now[0], now[1], now[3]}, {2}, {}, 3},
      {"one added", {now[0], now[1], now[2], now[3], {"e", "10.0.0.5"}}, {}, {4}, 4},
      {"one removed, one added in its slot",
       {now[0], now[2], now[3], {"e", "10.0.0.5"}},
       {1},
       {1},
       3},
      {"renamed", {now[0], {"b2", "10.0.0.2"}, now[2], now[3]}, {1}, {1}, 3},
      {"moved to another address", {now[0], {"b", "10.0.0.9"}, now[2], now[3]}, {1}, {1}, 3},
      {"another user", {now[0], now[1], {"c", "10.0.0.3"}, now[3]}, {2}, {2}, 3},
      {"all gone", {}, {0, 1, 2, 3}, {}, 0},
      {"two more than freed",
       {{"x", "1"}, {"y", "2"}, {"z", "3"}, now[0], {"w", "4"}, {"v", "5"}},
       {1, 2, 3},
       {1, 2, 3, 4, 5},
       1},
  };
  for (const auto& c : cases) {
    const monitor::FleetChange change = monitor::PlanFleetChange(Slots(now), c.wanted);
    EXPECT_EQ(change.removed, c.removed) << c.what;
    EXPECT_EQ(AddedSlots(change), c.addedSlots) << c.what;
    EXPECT_EQ(change.unchanged, c.unchanged) << c.what;
  }
}

TEST(FleetChange, AddedModemsFillFreeSlotsFirst) {
  const std::vector<FleetModem> now = {{"a", "1"}, {"gone", "2"}, {"c", "3"}, {"gone2", "4"}};
  const monitor::FleetChange change = monitor::PlanFleetChange(
      Slots(now, {1, 3}), {now[0], now[2], {"n1", "5"}, {"n2", "6"}, {"n3", "7"}});
  EXPECT_TRUE(change.removed.empty()) << "a free slot holds nothing to remove";
  // Slots 1 and 3 were free, so n1 and n2 take them and n3 gets slot 4, the first past the end. A
  // mismatch ends the test here, before added[0] and added[2] are read.
  ASSERT_EQ(AddedSlots(change), (std::vector<std::size_t>{1, 3, 4}));
  EXPECT_EQ(change.added[0].second.name, "n1");
  EXPECT_EQ(change.added[2].second.name, "n3");
}

}  // namespace
