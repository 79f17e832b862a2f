// The reasons of the link's failures, one table for the window and the fleet, and a
// server's text made fit to print.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "link/LinkFailure.h"
#include "monitor/FailureReason.h"
#include "platform/LastError.h"

namespace {

// One table: each last-error value of the layer maps to one reason, which has one label (the
// metrics' `reason`) and one text (the `reason:` line), whether the window's session or the
// fleet failed.
TEST(LinkFailure, EachErrorHasOneReasonWithItsLabelAndItsText) {
  using R = LinkReason;
  // ERROR_INTERNET_TIMEOUT stands here twice because its reason depends on the phase:
  // kConnectTimeout while connecting, kTimeout afterwards. ERROR_INTERNET_EXTENDED_ERROR stands
  // twice to show the opposite, one reason in both phases. ERROR_SUCCESS has a row too: a failure
  // without an error value from the layer counts as "not a frame".
  const struct {
    DWORD error;
    bool connecting;
    R reason;
    const char* label;
    const char* text;
  } cases[] = {
      {plat::ERROR_INTERNET_CANNOT_CONNECT, true, R::kRefused, "refused", "connection refused"},
      {plat::ERROR_FTP_HOST_UNREACHABLE, true, R::kUnreachable, "unreachable", "host unreachable"},
      {plat::ERROR_INTERNET_TIMEOUT, true, R::kConnectTimeout, "connect_timeout",
       "timed out connecting"},
      {plat::ERROR_INTERNET_TIMEOUT, false, R::kTimeout, "timeout", "timed out"},
      {plat::ERROR_FTP_NO_GREETING, true, R::kNoGreeting, "no_greeting", "no greeting"},
      {plat::ERROR_INTERNET_LOGIN_FAILURE, true, R::kLoginRefused, "login_refused",
       "login refused"},
      {plat::ERROR_INTERNET_NAME_NOT_RESOLVED, true, R::kNameNotFound, "name_not_found",
       "name not found"},
      {plat::ERROR_INTERNET_INVALID_URL, true, R::kAddressNotValid, "address_not_valid",
       "address not valid"},
      {plat::ERROR_FTP_PORT_OUT_OF_RANGE, true, R::kPortOutOfRange, "port_out_of_range",
       "port out of range"},
      {plat::ERROR_FTP_NO_DATA_CONNECTION, false, R::kDataConnectionNotMade,
       "data_connection_not_made", "data connection not made"},
      {plat::ERROR_FTP_REPLY_TOO_LONG, false, R::kReplyTooLong, "reply_too_long", "reply too long"},
      {plat::ERROR_INTERNET_EXTENDED_ERROR, false, R::kRefusedByServer, "refused_by_server",
       "refused by the server"},
      {plat::ERROR_INTERNET_EXTENDED_ERROR, true, R::kRefusedByServer, "refused_by_server",
       "refused by the server"},
      {plat::ERROR_FTP_DROPPED, false, R::kBrokenConversation, "broken_conversation",
       "the server broke the conversation"},
      {plat::ERROR_INTERNET_CONNECTION_ABORTED, false, R::kClosed, "closed",
       "connection closed by the modem"},
      {plat::ERROR_INTERNET_OPERATION_CANCELLED, false, R::kCancelled, "cancelled", "cancelled"},
      {plat::ERROR_SUCCESS, false, R::kNotAFrame, "not_a_frame", "not a frame"},
      {plat::ERROR_INTERNET_INTERNAL_ERROR, false, R::kOther, "other", "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ReasonOfLinkError(c.error, c.connecting), c.reason);
    // The row found from the error must agree with ReasonOfLinkError above and with
    // monitor::ReasonName below, so a reason changed in one place alone fails here. The texts are
    // compared by their characters, since equal strings may lie at different addresses.
    const LinkFailure& row = DescribeLinkFailure(c.error, c.connecting);
    EXPECT_EQ(row.reason, c.reason);
    EXPECT_STREQ(row.label, c.label);
    EXPECT_STREQ(row.text, c.text);
    EXPECT_STREQ(monitor::ReasonName(c.reason), c.label) << "the metrics' label is the table's";
  }
  // Every reason has a row of its own: labels and texts are never shared.
  std::set<std::string> labels, texts;
  // The cast needs the reasons to run from 0 to kLinkReasonCount - 1 without gaps. Checking that
  // the row for k holds reason k catches two swapped rows, which the sets below would miss.
  for (int k = 0; k < kLinkReasonCount; ++k) {
    const LinkFailure& row = DescribeLinkReason(static_cast<LinkReason>(k));
    EXPECT_EQ(static_cast<int>(row.reason), k);
    // regex_match has to cover the whole label, so an empty label, a capital, a digit, a space or
    // a hyphen fails.
    EXPECT_TRUE(std::regex_match(row.label, std::regex("[a-z_]+"))) << row.label;
    labels.insert(row.label);
    texts.insert(row.text);
  }
  // A set keeps one copy of equal strings, so two reasons sharing a label leave it one short of
  // the count.
  EXPECT_EQ(labels.size(), static_cast<std::size_t>(kLinkReasonCount));
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kLinkReasonCount));
  // The server's reply is shown where it is the reason.
  for (const R shown : {R::kLoginRefused, R::kRefusedByServer, R::kBrokenConversation}) {
    EXPECT_TRUE(DescribeLinkReason(shown).showsServerReply) << DescribeLinkReason(shown).label;
  }
  // Without a row where the flag is off, a table that set it everywhere would pass the loop above.
  EXPECT_FALSE(DescribeLinkReason(R::kRefused).showsServerReply);
  EXPECT_STREQ(DescribeLinkReason(R::kCount).label, "other");
}

// Control bytes in a reply could move the cursor or break a line of output, so they come out as
// visible escapes: short forms for CR, LF and tab, \x with two upper-case hex digits for 0x1b and
// 0x7f. A backslash is doubled so that it cannot be taken for the start of an escape.
TEST(LinkFailure, ServerTextIsEscapedAndCut) {
  const struct {
    std::string text;
    // The dots come on top of this limit: with 10, "220 " and six x's are kept and "..." follows,
    // 13 characters in all. The texts with 160 stay far below it and show the escaping alone.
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
