/*
 * Builds the report line of a frame the scope has already decoded, without a line break, so that a
 * caller can append more fields to it.
 */
#include "tools/FrameLine.h"

#include <cmath>
#include <cstdio>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "tools/ToolCli.h"

std::string EvmField(double evmDb, int formatCode) {
  if ((formatCode & 0xFF) == 0) return "-";
  return cli::Fixed4(evmDb);
}

std::string FrameLine(const char* first, const CScope& scope, bool withStats) {
  // The remainder keeps the index inside the name table whatever byte the frame carries.
  const int model = (scope.formatCode >> 8) % kModelCount;
  const int modulation = (scope.formatCode & 0xFF) % kModulationCount;
  std::string line = std::string(first) + "\t" + ModelNames[model] + "\t" +
                     ModulationNames[modulation] + "\t" + EvmField(scope.evmDb, scope.formatCode);
  if (withStats) {
    line += "\t" + cli::Fixed4(scope.evmMinDb) + "\t" + cli::Fixed4(scope.evmMaxDb) + "\t" +
            cli::Fixed4(scope.evmAvgDb);
  }
  return line;
}
