#pragma once
// The one time format of the system's files and lines: ISO-8601 UTC with milliseconds,
// "2026-12-20T22:37:19.123Z".
#include <cstdint>

inline constexpr int kUtcTimeChars = 32;  // room for the text and its terminating zero

// Writes the time of milliseconds since 1970-01-01 UTC into text (kUtcTimeChars bytes).
void FormatUtcTime(std::int64_t unixMs, char* text);

// Milliseconds since 1970-01-01 UTC, now.
std::int64_t UtcNowMs();
