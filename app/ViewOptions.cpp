/*
 * Ties each remembered View menu item to its settings value and its flag through one table, which
 * both loading and lookup by command walk. Settings access swallows exceptions: a failed read
 * leaves the default standing, and a failed write goes unreported to the caller. The EVM limit is
 * kept as whole tenths of a dB, and within 0 to 600 the formatter's text parses back to the same
 * number.
 */
#include "app/ViewOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CApp.h"
#include "foundation/CRegistry.h"

namespace {

constexpr std::uint32_t kMostTenthsDb = 600;

}  // namespace

// With fewer than eight rows the rest would be zero-filled, with a null name and flag.
const ViewCheckItem kViewCheckItems[8] = {
    {IDM_VIEW_IDEAL_POINTS, kViewIdealPointsValue, &ViewOptions::idealPoints},
    {IDM_VIEW_EVM_RING, kViewEvmRingValue, &ViewOptions::evmRing},
    {IDM_VIEW_PERSISTENCE, kViewPersistenceValue, &ViewOptions::persistence},
    {IDM_VIEW_MEASUREMENTS, kViewMeasurementsValue, &ViewOptions::measurements},
    {IDM_VIEW_TREND, kViewTrendValue, &ViewOptions::trend},
    {IDM_VIEW_SQUARE_ASPECT, kViewSquareAspectValue, &ViewOptions::squareAspect},
    {IDM_VIEW_AXIS_LABELS, kViewAxisLabelsValue, &ViewOptions::axisLabels},
    {IDM_VIEW_PEAK_MARKER, kViewPeakMarkerValue, &ViewOptions::peakMarker},
};

const ViewCheckItem* FindViewCheckItem(int id) {
  for (const ViewCheckItem& item : kViewCheckItems) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Each value is read on its own, so that one missing value leaves the others as stored.
ViewOptions LoadViewOptions() {
  ViewOptions options;
  for (const ViewCheckItem& item : kViewCheckItems) {
    try {
      CRegistry settings(0, kSettingsKey);
      options.*item.flag = settings.GetDword(item.valueName) != 0;
    } catch (...) {
    }
  }
  try {
    CRegistry settings(0, kSettingsKey);
    const std::uint32_t tenths = settings.GetDword(kEvmLimitTenthsDbValue);
    if (tenths <= kMostTenthsDb) options.evmLimitTenthsDb = tenths;
  } catch (...) {
  }
  return options;
}

void StoreViewValue(const char* valueName, std::uint32_t value) {
  try {
    CRegistry settings(0, kSettingsKey);
    settings.SetDword(valueName, &value);
  } catch (...) {
  }
}

bool ParseEvmLimit(const char* text, std::uint32_t* tenthsDb) {
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  // from_chars accepts a minus, so "-0" would otherwise pass the range test as zero.
  if (begin == end || *begin == '+' || *begin == '-') return false;
  double db = 0.0;
  // The fixed format stops at an exponent: "1e1" leaves "e1" unread and is refused.
  const auto result = std::from_chars(begin, end, db, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != end) return false;
  // Negated so that NaN, which from_chars can produce, fails too; 60.04 is refused before rounding
  // could make it 600.
  if (!(db >= 0.0 && db <= kMostTenthsDb / 10.0)) return false;
  *tenthsDb = static_cast<std::uint32_t>(std::lround(db * 10.0));
  return true;
}

void FormatEvmLimit(std::uint32_t tenthsDb, char* text, int size) {
  // 5 gives "0.5"; text longer than size allows is cut.
  if (tenthsDb % 10 == 0) {
    std::snprintf(text, static_cast<std::size_t>(size), "%u", tenthsDb / 10);
  } else {
    std::snprintf(text, static_cast<std::size_t>(size), "%u.%u", tenthsDb / 10, tenthsDb % 10);
  }
}
