/*
 * Holds the command-line handling and text formatting the tools share. TakeOperands walks argv,
 * lets Classify name each argument, and either collects operands or ends with the status of
 * AnswerHelp, AnswerVersion or UsageError. Whatever prints to standard output should end with
 * FinishOutput, as buffered text may fail only when flushed.
 */
#include "tools/ToolCli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SavroVersion.h"

namespace cli {

const char* Version() { return SAVRO_VERSION; }

const char* Revision() { return SAVRO_REVISION; }

void PrintVersion(const char* program) { std::printf("%s %s\n", program, SAVRO_VERSION); }

int UsageError(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
  return kExitUsage;
}

bool ParseNumber(const char* text, long long low, long long high, long long* out) {
  // strtoll would itself skip leading blanks and accept a plus sign, so these are refused
  // beforehand.
  if (text == nullptr || *text == '\0' || *text == ' ' || *text == '\t' || *text == '+')
    return false;
  char* end = nullptr;
  // Cleared because strtoll sets errno on overflow but does not reset it on success.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // Anything left after the digits, as in "12x", fails; *out is then left untouched.
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

Arg Classify(const char* argument) {
  if (std::strcmp(argument, "--") == 0) return Arg::kEnd;
  if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) return Arg::kHelp;
  if (std::strcmp(argument, "--version") == 0) return Arg::kVersion;
  // A lone "-" has no second character and falls through to the operands.
  if (argument[0] == '-' && argument[1] != '\0') return Arg::kOption;
  return Arg::kOperand;
}

int AnswerHelp(const char* program, const char* usage) {
  std::fputs(usage, stdout);
  return FinishOutput(program) ? 0 : 1;
}

int AnswerVersion(const char* program) {
  PrintVersion(program);
  return FinishOutput(program) ? 0 : 1;
}

int TakeOperands(const char* program, const char* usage, int argc, char** argv,
                 std::vector<const char*>* operands) {
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    // The first argument that calls for an answer decides: "--foo --help" is a usage error,
    // "--help --foo" prints the help.
    switch (options ? Classify(argv[k]) : Arg::kOperand) {
      case Arg::kHelp:
        return AnswerHelp(program, usage);
      case Arg::kVersion:
        return AnswerVersion(program);
      case Arg::kEnd:
        options = false;
        break;
      case Arg::kOption:
        return UsageError(program, EscapeName(argv[k]) + ": unknown option");
      case Arg::kOperand:
        operands->push_back(argv[k]);
        break;
    }
  }
  // Negative, so it cannot be mistaken for an exit status.
  return -1;
}

bool FinishOutput(const char* program) {
  // The flush reports a failure of the text still buffered, ferror one from an earlier write.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  const int error = errno ? errno : EIO;
  std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
  return false;
}

std::string Fixed4(double value) {
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

std::string EscapeName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    switch (c) {
      // Escaped too, so that a backslash followed by "t" in a name stays distinct from a real tab.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}
