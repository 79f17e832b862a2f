#pragma once
// What the View menu has switched on, and the EVM limit. The eight check items and the limit
// are remembered in the settings file (one DWORD each); Hold never is.
#include <cstdint>

struct ViewOptions {
  bool idealPoints = false;
  bool evmRing = false;
  bool persistence = false;
  bool measurements = false;
  bool trend = false;
  bool squareAspect = false;
  bool axisLabels = false;
  bool peakMarker = false;
  bool hold = false;
  std::uint32_t evmLimitTenthsDb = 200;

  // True when anything beyond the plain plot is to be drawn.
  bool AnyDrawn() const {
    return idealPoints || evmRing || persistence || measurements || trend || squareAspect ||
           axisLabels || peakMarker;
  }
  double EvmLimitDb() const { return evmLimitTenthsDb / 10.0; }
};

// One remembered check item: its menu command, its settings value and its flag.
struct ViewCheckItem {
  int id;
  const char* valueName;
  bool ViewOptions::*flag;
};
extern const ViewCheckItem kViewCheckItems[8];
// The item of a command, or null.
const ViewCheckItem* FindViewCheckItem(int id);

// Reads what the settings file holds; a value missing or unreadable keeps its default (and
// a limit outside 0..60 dB keeps 20 dB).
ViewOptions LoadViewOptions();
// Writes one value; a failure is ignored, as for the window size.
void StoreViewValue(const char* valueName, std::uint32_t value);

// The limit typed as a number of dB from 0 to 60 ("20", " 12.5 "), in tenths rounded to the
// nearest; false for any other text.
bool ParseEvmLimit(const char* text, std::uint32_t* tenthsDb);
// The limit as it is typed back: "20", "12.5".
void FormatEvmLimit(std::uint32_t tenthsDb, char* text, int size);
