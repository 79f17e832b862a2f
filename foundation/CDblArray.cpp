/*
 * Grows the array when the inline Add finds it full, reports bad indexes for At, and removes the
 * last value.
 */
#include "foundation/CDblArray.h"

#include "foundation/WinException.h"

CDblArray::CDblArray()
    : capacity(16), count(0), values(new double[16]), minValue(0.0), maxValue(0.0) {}

CDblArray::~CDblArray() { delete[] values; }

void CDblArray::Grow() {
  if (count < capacity) return;
  // The steps run 16, 25, 38: 25 x 1.5 + 1 = 38.5 is cut to 38.
  const auto newCapacity = static_cast<std::int32_t>(capacity * 1.5 + 1.0);
  double* storage = new double[newCapacity];  // on failure the old storage stays
  for (std::int32_t k = 0; k < count; ++k) storage[k] = values[k];
  delete[] values;
  values = storage;
  capacity = newCapacity;
}

void CDblArray::ThrowOutOfBounds(std::int32_t index) const {
  throw WinException::Formatted("CDblArray: %d out of bounds, max = %d", index, count);
}

void CDblArray::DeleteLast() {
  if (count == 0) throw WinException::Formatted("%s", "CDblArray: DeleteLast() on empty array");
  --count;
  values[count] = 0.0;
  // The removed value may have been an extreme, so both are searched again; once empty, both take
  // the 0.0 just stored.
  minValue = values[0];
  maxValue = values[0];
  for (std::int32_t k = 1; k < count; ++k) {
    if (minValue > values[k]) minValue = values[k];
    if (maxValue < values[k]) maxValue = values[k];
  }
}
