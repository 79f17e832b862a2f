// Basic auth against bcrypt hashes made by htpasswd, checked by the system's crypt: the right
// password passes and is then known without a bcrypt, a wrong one never is.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "monitor/BasicAuth.h"

using monitor::BasicAuth;

namespace {

TEST(BasicAuth, TheRightPasswordPassesAndIsRememberedAWrongOneNever) {
  if (!TestCertificates::Installed()) GTEST_SKIP() << "htpasswd is not installed (apache2-utils)";
  const std::string hash = BcryptHash("alice", "s3cret: with colon", 5);
  ASSERT_EQ(hash.rfind("$2y$05$", 0), 0u) << hash;
  std::string b = hash;
  b[2] = 'b';  // the same hash under the $2b$ prefix
  BasicAuth auth({{"alice", hash}, {"bob", b}});
  EXPECT_FALSE(auth.Empty());
  const struct {
    const char* user;
    const char* password;
    bool passes;
  } attempts[] = {
      {"alice", "wrong", false},
      {"alice", "s3cret: with colon", true},
      {"bob", "s3cret: with colon", true},
      {"alice", "s3cret: with colo", false},
      {"alice", "s3cret: with colon ", false},
      {"mallory", "s3cret: with colon", false},
      {"", "", false},
  };
  for (const auto& a : attempts) {
    EXPECT_FALSE(auth.Known(a.user, a.password)) << a.user << " before its check";
    EXPECT_EQ(auth.Check(a.user, a.password), a.passes) << a.user << ":" << a.password;
    EXPECT_EQ(auth.Known(a.user, a.password), a.passes) << a.user << ":" << a.password;
    if (a.passes) {
      // Known from now on, for this pair only.
      EXPECT_FALSE(auth.Known(a.user, "wrong"));
      EXPECT_FALSE(auth.Known("mallory", a.password));
    }
  }
  EXPECT_TRUE(BasicAuth({}).Empty());
}

TEST(BasicAuth, ComparesWholeStrings) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"", "", true},
               {"abc", "abc", true},
               {"abc", "abd", false},
               {"abc", "ab", false},
               {"ab", "abc", false},
               {"$2y$10$x", "$2y$10$x", true},
               {"$2y$10$x", "$2b$10$x", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(monitor::SameInConstantTime(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

}
