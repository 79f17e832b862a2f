#pragma once
// What every command-line tool of the project shares: the version, the usage-error form and
// the exit status for wrong usage, the options every tool answers alike, strict number
// parsing, and a checked end of the output.
//   prog --version            prints "prog 0.12.0" on standard output
//   prog --count abc          prints "prog: --count: not a number: abc" and
//                             "Try 'prog --help'." on standard error, exit 64
//   prog --foo                prints "prog: --foo: unknown option" (the same way), exit 64
#include <string>
#include <vector>

namespace cli {

// EX_USAGE of sysexits.h: the command line was wrong.
inline constexpr int kExitUsage = 64;

// The version of the build: CMakeLists.txt's, with the commits since its release's tag in a
// git checkout (cmake/VersionFromGit.cmake).
const char* Version();
// The commit the build was made from (its short name), "unknown" outside a git checkout.
const char* Revision();
// "PROGRAM VERSION" and a line break on standard output.
void PrintVersion(const char* program);
// Names what was wrong and where to look, on standard error; returns kExitUsage.
int UsageError(const char* program, const std::string& message);
// A figure in dB as the tools' lines print it: %.4f, "inf" or "-inf".
std::string Fixed4(double value);
// A whole decimal number from low to high; false for anything else (sign, blanks, overflow).
bool ParseNumber(const char* text, long long low, long long high, long long* out);

// What one command-line argument is, before a tool looks at its own options.
enum class Arg {
  kOperand,  // not an option ("-" alone is an operand too)
  kHelp,     // --help or -h
  kVersion,  // --version
  kEnd,      // "--": every later argument is an operand
  kOption,   // any other argument that begins with '-'
};
Arg Classify(const char* argument);

// Answers --help (the usage text) or --version on standard output and returns the exit
// status: 0, or 1 when standard output could not be written.
int AnswerHelp(const char* program, const char* usage);
int AnswerVersion(const char* program);

// The whole command line of a tool whose only options are --help and --version: the
// operands in order into *operands. Returns -1 to go on, or the status to exit with: that of
// the answer to --help or --version, kExitUsage for an unknown option (named).
int TakeOperands(const char* program, const char* usage, int argc, char** argv,
                 std::vector<const char*>* operands);

// Flushes standard output; false, with the reason on standard error, when any of what was
// printed could not be written (a full disk, a closed pipe), so that the tool exits 1.
bool FinishOutput(const char* program);

// A name as a tool prints it: a backslash, line feed or tab becomes \\, \n or \t, so that a
// line and its tab-separated fields stay whole whatever the name holds.
std::string EscapeName(const std::string& name);

}
