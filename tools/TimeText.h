#pragma once
// The one time format of every output of the project: ISO-8601 in UTC with milliseconds,
// "2026-12-20T22:37:19.123Z" (the milliseconds cut, not rounded, so that a time never
// reads later than it was).
#include <chrono>
#include <string>

std::string UtcTimeText(std::chrono::system_clock::time_point when);
