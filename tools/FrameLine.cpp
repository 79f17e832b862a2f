#include "tools/FrameLine.h"

#include <cmath>
#include <cstdio>

#include "display/CScope.h"
#include "link/FrameNames.h"

namespace {

std::string Fixed4(double v) {
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

}  // namespace

std::string EvmField(double evmDb, int formatCode) {
  if ((formatCode & 0xFF) == 0) return "-";
  return Fixed4(evmDb);
}

std::string FrameLine(const char* first, const CScope& scope, bool withStats) {
  const int model = (scope.formatCode >> 8) % kModelCount;
  const int modulation = (scope.formatCode & 0xFF) % kModulationCount;
  std::string line = std::string(first) + "\t" + ModelNames[model] + "\t" +
                     ModulationNames[modulation] + "\t" + EvmField(scope.evmDb, scope.formatCode);
  if (withStats) {
    line += "\t" + Fixed4(scope.evmMinDb) + "\t" + Fixed4(scope.evmMaxDb) + "\t" +
            Fixed4(scope.evmAvgDb);
  }
  return line;
}
