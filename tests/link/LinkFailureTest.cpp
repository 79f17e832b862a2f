// The reasons of the link's failures, and a server's text made fit to print.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "link/LinkFailure.h"
#include "platform/LastError.h"

namespace {

TEST(LinkFailure, EachCodeHasItsOwnReason) {
  const DWORD codes[] = {plat::ERROR_INTERNET_CANNOT_CONNECT,
                         plat::ERROR_FTP_HOST_UNREACHABLE,
                         plat::ERROR_FTP_NO_GREETING,
                         plat::ERROR_INTERNET_LOGIN_FAILURE,
                         plat::ERROR_INTERNET_NAME_NOT_RESOLVED,
                         plat::ERROR_INTERNET_INVALID_URL,
                         plat::ERROR_FTP_PORT_OUT_OF_RANGE,
                         plat::ERROR_FTP_NO_DATA_CONNECTION,
                         plat::ERROR_FTP_REPLY_TOO_LONG,
                         plat::ERROR_INTERNET_CONNECTION_ABORTED,
                         plat::ERROR_INTERNET_EXTENDED_ERROR,
                         plat::ERROR_FTP_DROPPED,
                         plat::ERROR_INTERNET_OPERATION_CANCELLED,
                         plat::ERROR_SUCCESS};
  std::set<std::string> keys;
  for (const DWORD code : codes) keys.insert(DescribeLinkFailure(code, false).key);
  EXPECT_EQ(keys.size(), std::size(codes));
  EXPECT_STREQ(DescribeLinkFailure(plat::ERROR_INTERNET_TIMEOUT, true).text,
               "timed out connecting");
  EXPECT_STREQ(DescribeLinkFailure(plat::ERROR_INTERNET_TIMEOUT, false).text, "timed out");
  EXPECT_TRUE(DescribeLinkFailure(plat::ERROR_INTERNET_LOGIN_FAILURE, true).showsServerReply);
  EXPECT_FALSE(DescribeLinkFailure(plat::ERROR_INTERNET_CANNOT_CONNECT, true).showsServerReply);
}

TEST(LinkFailure, ServerTextIsEscapedAndCut) {
  const struct {
    std::string text;
    std::size_t maxBytes;
    const char* shown;
  } cases[] = {
      {"530 Login incorrect", 160, "530 Login incorrect"},
      {"550 a\\b", 160, "550 a\\\\b"},
      {"421 bye\r\n", 160, "421 bye\\r\\n"},
      {"500 \t\x1b[2J\x7f", 160, "500 \\t\\x1B[2J\\x7F"},
      {"220 " + std::string(20, 'x'), 10, "220 xxxxxx..."},
      {"", 160, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeServerText(c.text.c_str(), c.maxBytes), c.shown) << c.text;
  }
}

}  // namespace
