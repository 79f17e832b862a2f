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

  std::int32_t Add(const double& value);
  double& At(std::int32_t index);
  virtual void DeleteLast();
  void DeleteAll() { count = 0; }
  std::int32_t GetCount() const { return count; }
  double GetMin() const { return minValue; }
  double GetMax() const { return maxValue; }
  const double* GetValues() const { return values; }
  std::int32_t GetCapacity() const { return capacity; }

 private:
  void Grow();

  std::int32_t capacity;
  std::int32_t count;
  double* values;
  double minValue;
  double maxValue;
};
