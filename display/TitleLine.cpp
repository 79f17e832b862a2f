#include "display/TitleLine.h"

#include <charconv>
#include <cstdio>

#include "link/FrameNames.h"

namespace {

// One number as "%.1f" gives it in the C locale. The window toolkit adopts the user's
// locale at start-up, under which printf would write a decimal comma.
struct Tenths {
  explicit Tenths(double value) {
    const auto result =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 1);
    *result.ptr = '\0';
  }
  char text[48];
};

// The frame decoder keeps both indexes inside the name tables; a code from anywhere else
// that does not is shown as model 0 or as no modulation rather than read past a table.
int ModelIndex(std::int32_t formatCode) {
  const int model = formatCode >> 8;
  return model >= 0 && model < kModelCount ? model : 0;
}

int ModulationIndex(std::int32_t formatCode) {
  const int modulation = formatCode & 0xF;
  return modulation < kModulationCount ? modulation : 0;
}

int Clamp(int written, std::size_t size) {
  if (written < 0) return 0;
  return static_cast<std::size_t>(written) < size ? written : static_cast<int>(size) - 1;
}

}  // namespace

int ComposeTitleLine(char* buffer, std::size_t size, std::int32_t formatCode, int statsEnabled,
                     const EvmFigures& figures) {
  const char* model = ModelNames[ModelIndex(formatCode)];
  const int modulationIndex = ModulationIndex(formatCode);
  const char* modulation = ModulationNames[modulationIndex];
  int written = 0;
  if (modulationIndex == 0) {
    written = std::snprintf(buffer, size, "%s (%s)", model, modulation);
  } else if (statsEnabled == 1) {
    written = std::snprintf(buffer, size, "%s (%s EVM= %s dB  [ %s, %s, %s ])", model, modulation,
                            Tenths(figures.evmDb).text, Tenths(figures.minDb).text,
                            Tenths(figures.maxDb).text, Tenths(figures.avgDb).text);
  } else {
    written = std::snprintf(buffer, size, "%s (%s EVM= %s dB)", model, modulation,
                            Tenths(figures.evmDb).text);
  }
  return Clamp(written, size);
}
