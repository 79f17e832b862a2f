// The name look-up in steps, as the connect of a driver of many connections uses it: a
// numeric address is done at once, a name is looked at without waiting until its addresses
// come, and one given up fails as a name not found.
#include <gtest/gtest.h>

#include "platform/LastError.h"
#include "platform/ftp/NetSocket.h"

namespace {

using plat::MonotonicMs;
using plat::NameLookup;
using plat::NetAddress;

TEST(NameLookupSteps, ANumericAddressIsDoneAtOnce) {
  NetAddress found[2];
  NameLookup lookup;
  lookup.Start("127.0.0.3", 2121, found, 2);
  EXPECT_FALSE(lookup.Running());
  ASSERT_EQ(lookup.Wait(0), 1);
  EXPECT_EQ(found[0].Port(), 2121);
}

TEST(NameLookupSteps, ANameIsLookedAtWithoutWaitingUntilItsAddressesCome) {
  NetAddress found[4];
  NameLookup lookup;
  lookup.Start("localhost", 2121, found, 4);
  int count = -1;
  const std::int64_t bound = MonotonicMs() + 10000;
  while (count < 0 && MonotonicMs() < bound) {
    count = lookup.Wait(0);  // a deadline long passed: only looks
    EXPECT_EQ(lookup.Running(), count < 0);
  }
  ASSERT_GE(count, 1);
  EXPECT_FALSE(lookup.Running());
  for (int k = 0; k < count; ++k) EXPECT_EQ(found[k].Port(), 2121);
}

TEST(NameLookupSteps, ALookUpGivenUpIsANameNotFound) {
  NetAddress found[4];
  NameLookup lookup;
  lookup.Start("no-such-modem.invalid", 21, found, 4);
  lookup.Abandon();
  EXPECT_FALSE(lookup.Running());
  EXPECT_EQ(lookup.Wait(0), 0);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_INTERNET_NAME_NOT_RESOLVED);
}

}  // namespace
