// Counts the heap allocations of this thread while the scope fetches frames from the
// simulated modem: after the first frame, a fetch (open, one read, close, decode, EVM and
// statistics) allocates nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "LinkTestSupport.h"
#include "display/CScope.h"

namespace {
thread_local long allocations = 0;
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(FetchAllocations, ASteadyStateFetchAllocatesNothing) {
  Sim sim({"--model", "PTV-Mz", "--modulation", "16QAM"});
  ASSERT_FALSE(sim.address.empty());
  CScope scope(nullptr);
  scope.address = sim.address.c_str();
  ASSERT_EQ(scope.Connect(), 1);

  const long beforeFirst = allocations;
  ASSERT_EQ(scope.FetchFrame(), 1);
  EXPECT_GT(allocations, beforeFirst) << "the first frame grows the arrays (and is counted)";
  scope.EnableStats();

  constexpr int kFetches = 50;
  int fetched = 0;
  const long before = allocations;
  for (int k = 0; k < kFetches; ++k) fetched += scope.FetchFrame();
  const long made = allocations - before;
  EXPECT_EQ(fetched, kFetches);
  EXPECT_EQ(made, 0);
}

}  // namespace
