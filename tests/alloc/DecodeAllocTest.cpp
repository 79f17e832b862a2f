// Counts heap allocations made on this thread while frames are decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "sim/FrameSynth.h"

namespace {
thread_local long allocations = 0;
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(DecodeAllocations, OnlyTheFirstFrameGrowsTheArrays) {
  CScope scope(nullptr);
  scope.EnableStats();
  FrameSynth synth(3);
  unsigned char frame[kLongFrameBytes];
  synth.Make(0, 2, 25.0, frame);

  const long beforeFirst = allocations;
  scope.DecodeFrame(frame, kLongFrameBytes);
  EXPECT_EQ(allocations - beforeFirst, 2 * 11) << "eleven growths of each array";

  for (int model = 0; model < kModelCount; ++model) {
    for (int modulation = 0; modulation < kModulationCount; ++modulation) {
      synth.Make(model, modulation, 20.0, frame);
      const long before = allocations;
      scope.iSamples.DeleteAll();
      scope.qSamples.DeleteAll();
      scope.DecodeFrame(frame, kLongFrameBytes);
      EXPECT_EQ(allocations, before) << model << " " << modulation;
    }
  }
}

}  // namespace
