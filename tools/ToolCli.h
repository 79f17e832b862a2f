#pragma once
// What every command-line tool of the project shares: the version, the usage-error form and
// the exit status for wrong usage, and strict number parsing.
//   prog --version            prints "prog 0.11" on standard output
//   prog --count abc          prints "prog: --count: not a number: abc" and
//                             "Try 'prog --help'." on standard error, exit 64
#include <string>

namespace cli {

// EX_USAGE of sysexits.h: the command line was wrong.
inline constexpr int kExitUsage = 64;

// The project's version, as CMakeLists.txt names it.
const char* Version();
// "PROGRAM VERSION" and a line break on standard output.
void PrintVersion(const char* program);
// Names what was wrong and where to look, on standard error; returns kExitUsage.
int UsageError(const char* program, const std::string& message);
// A whole decimal number from low to high; false for anything else (sign, blanks, overflow).
bool ParseNumber(const char* text, long long low, long long high, long long* out);

}
