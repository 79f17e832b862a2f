#pragma once
// The one time format of every output (written by foundation/UtcTime): ISO-8601 in UTC with
// milliseconds,
//   2026-12-20T22:37:19.123Z
// Times are milliseconds since the Unix epoch.
#include <cstdint>
#include <string>

namespace monitor {

std::string FormatUtcMs(std::int64_t msSinceEpoch);

// Reads a time in that format; the milliseconds, the seconds, and the whole time of day
// (with its 'T') may be left out ("2026-12-20T22:37", "2026-12-20"). False for anything else.
bool ParseUtcMs(const std::string& text, std::int64_t* msSinceEpoch);

// The system clock now, in milliseconds since the epoch.
std::int64_t WallClockMs();

}
