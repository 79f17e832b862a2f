#include "tools/ToolCli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace cli {

const char* Version() { return SAVRO_VERSION; }

void PrintVersion(const char* program) { std::printf("%s %s\n", program, SAVRO_VERSION); }

int UsageError(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
  return kExitUsage;
}

bool ParseNumber(const char* text, long long low, long long high, long long* out) {
  if (text == nullptr || *text == '\0' || *text == ' ' || *text == '\t' || *text == '+')
    return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

}
