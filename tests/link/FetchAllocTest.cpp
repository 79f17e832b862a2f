// Counts the heap allocations of this thread while the scope fetches frames from the
// simulated modem: after the first frame, a fetch (open, one read, close, decode, EVM and
// statistics) allocates nothing.
#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "display/CScope.h"
#include "tests/CountingNew.h"

namespace {

TEST(FetchAllocations, ASteadyStateFetchAllocatesNothing) {
  Sim sim({"--model", "PTV-Mz", "--modulation", "16QAM"});
  ASSERT_FALSE(sim.address.empty());
  CScope scope(nullptr);
  scope.address = sim.address.c_str();
  ASSERT_EQ(scope.Connect(), 1);

  const long beforeFirst = allocationCount;
  ASSERT_EQ(scope.FetchFrame(), 1);
  EXPECT_GT(allocationCount, beforeFirst) << "the first frame grows the arrays (and is counted)";
  scope.EnableStats();

  constexpr int kFetches = 50;
  int fetched = 0;
  const long before = allocationCount;
  for (int k = 0; k < kFetches; ++k) fetched += scope.FetchFrame();
  const long made = allocationCount - before;
  EXPECT_EQ(fetched, kFetches);
  EXPECT_EQ(made, 0);
}

}  // namespace
