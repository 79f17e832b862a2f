#pragma once
// A growable array of doubles that keeps the smallest and largest value it holds. Emptying it
// with DeleteAll keeps the storage, so an owner that refills it with the same number of values
// every frame allocates only while the first frame grows it.
#include <cstdint>

class CDblArray {
 public:
  CDblArray();
  virtual ~CDblArray();
  CDblArray(const CDblArray&) = delete;
  CDblArray& operator=(const CDblArray&) = delete;

  class Appender;

  // Inline: the decoding appends 2048 values a frame, and once the first frame has grown the
  // storage an Add is a store and two comparisons.
  std::int32_t Add(const double& value) {
    const double v = value;  // the reference may point into the storage that Grow moves
    if (count >= capacity) [[unlikely]]
      Grow();
    values[count] = v;
    if (count == 0) {
      minValue = v;
      maxValue = v;
    } else {
      Extend(v, minValue, maxValue);
    }
    return count++;
  }
  // How many values an Appender may take: the free places, but none while the array is
  // empty (its first value sets both extremes, which Add does).
  std::int32_t Room() const { return count == 0 ? 0 : capacity - count; }
  // Inline with its failure out of line: drawing reads every sample through it.
  double& At(std::int32_t index) {
    if (index < 0 || index >= count) [[unlikely]]
      ThrowOutOfBounds(index);
    return values[index];
  }
  virtual void DeleteLast();
  void DeleteAll() { count = 0; }
  std::int32_t GetCount() const { return count; }
  double GetMin() const { return minValue; }
  double GetMax() const { return maxValue; }
  const double* GetValues() const { return values; }
  std::int32_t GetCapacity() const { return capacity; }

 private:
  // Makes room for one more value: capacity x 1.5 + 1 once the array is full. Out of line,
  // as it runs only while the first frame fills the array.
  void Grow();
  [[noreturn]] void ThrowOutOfBounds(std::int32_t index) const;
  static void Extend(double value, double& lo, double& hi) {
    if (lo > value) lo = value;
    if (hi < value) hi = value;
  }

  std::int32_t capacity;
  std::int32_t count;
  double* values;
  double minValue;
  double maxValue;
};

// Adds a run of values that Room has counted, each as Add would, while holding the array's
// count and extremes itself: a loop over the run keeps them in registers instead of
// reloading them for every value, and tests nothing but the value (neither a growth nor a
// first value can occur). They go back into the array when the appender ends; nothing else
// may use the array meanwhile.
class CDblArray::Appender {
 public:
  explicit Appender(CDblArray& array)
      : array_(array),
        values_(array.values),
        count_(array.count),
        min_(array.minValue),
        max_(array.maxValue) {}
  ~Appender() {
    array_.count = count_;
    array_.minValue = min_;
    array_.maxValue = max_;
  }
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;

  void Add(double value) {
    values_[count_++] = value;
    Extend(value, min_, max_);
  }

 private:
  CDblArray& array_;
  double* values_;
  std::int32_t count_;
  double min_;
  double max_;
};
