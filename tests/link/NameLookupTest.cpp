// Host names are looked up within a bound of our own, whatever the system resolver waits.
#include <gtest/gtest.h>

#include "platform/LastError.h"
#include "platform/ftp/NetSocket.h"

namespace {

using namespace plat;

TEST(NameLookup, ANameGivesItsAddressesWithThePort) {
  NetAddress found[4];
  const int count = ResolveHost("localhost", 2121, found, 4);
  ASSERT_GE(count, 1);
  for (int k = 0; k < count; ++k) {
    EXPECT_EQ(found[k].Port(), 2121);
    char text[64];
    ASSERT_TRUE(found[k].HostText(text, sizeof text));
    EXPECT_TRUE(std::string(text) == "127.0.0.1" || std::string(text) == "::1") << text;
  }
}

TEST(NameLookup, ANumericAddressNeedsNoLookUp) {
  NetAddress found[1];
  ASSERT_EQ(ResolveHost("127.0.0.2", 21, found, 1, 0), 1);
  EXPECT_EQ(found[0].Port(), 21);
}

// How long the look-up may hold its caller is bench/link_timing.sh's to measure ("a name that
// does not resolve"); a look-up given up at its bound is NameLookupSteps' to check.
TEST(NameLookup, ANameThatDoesNotResolveIsNotFound) {
  NetAddress found[4];
  EXPECT_EQ(ResolveHost("no-such-modem.invalid", 21, found, 4, 300), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
}

TEST(NameLookup, LookUpsThatRanOutOfTimeDoNotDisturbTheNextOnes) {
  NetAddress found[4];
  for (int k = 0; k < 20; ++k) {
    const int count = ResolveHost("localhost", 21, found, 4, 0);  // no time at all
    EXPECT_TRUE(count == 0 || found[0].Port() == 21);
  }
  EXPECT_GE(ResolveHost("localhost", 2121, found, 4), 1);
  EXPECT_EQ(found[0].Port(), 2121);
}

}  // namespace
