#pragma once
// When each modem of a fleet fetches. Every modem has a phase of its own within the interval,
// and its fetches start at the instants t with t = phase (mod interval) on the monotonic
// clock, so that a fleet's transfers do not all go out on the uplink in the same instant of
// each interval. The phases are the modems' ranks in the order of their names' hashes
// (monitor/NameHash.h), spread evenly: rank r of n starts at r * interval / n. Then any
// tenth of the interval holds at most n / 10 + 1 starts, and a modem keeps its phase as
// long as the fleet is the same (across restarts too). The interval is counted from one
// planned start to the next, so a start that comes late does not delay the ones after it.
#include <cstdint>
#include <string>
#include <vector>

namespace monitor {

// The phase (0 .. intervalMs - 1) of each name, in the order given. Names are unique.
std::vector<std::int64_t> SpreadPhases(const std::vector<const std::string*>& names,
                                       std::int64_t intervalMs);

// The first start at or after nowMs at the phase (nowMs itself for an interval of 0).
std::int64_t FirstStartAtPhase(std::int64_t nowMs, std::int64_t phaseMs, std::int64_t intervalMs);

// The planned start that a fetch begun at nowMs, due at plannedMs, counts its interval from:
// plannedMs itself, or, when nowMs is a whole interval or more past it (the loop was held
// up), the last start of the same phase at or before nowMs, so that missed starts are not
// made up in a burst.
std::int64_t CountFrom(std::int64_t plannedMs, std::int64_t nowMs, std::int64_t intervalMs);

// The shortest move from one phase to another, from -intervalMs / 2 up to intervalMs / 2:
// what a running modem's next start moves by when its phase changes with the fleet.
std::int64_t PhaseShift(std::int64_t fromMs, std::int64_t toMs, std::int64_t intervalMs);

}  // namespace monitor
