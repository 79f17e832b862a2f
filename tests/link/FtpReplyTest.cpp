// The reply parser on its own: tables of server lines and what they make.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ftp/FtpReply.h"

using plat::FtpReply;

namespace {

struct ReplyCase {
  const char* name;
  std::vector<std::string> lines;
  FtpReply::Step last;  // the step the last line gives; the ones before are kMore
  int code;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ReplyLines : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyLines, AssembleOneReply) {
  const ReplyCase& c = GetParam();
  FtpReply reply;
  for (std::size_t k = 0; k < c.lines.size(); ++k) {
    const FtpReply::Step step = reply.Feed(c.lines[k].data(), c.lines[k].size());
    const FtpReply::Step expected = k + 1 == c.lines.size() ? c.last : FtpReply::kMore;
    ASSERT_EQ(step, expected) << "line " << k << ": " << c.lines[k];
  }
  if (c.last == FtpReply::kDone) {
    EXPECT_EQ(reply.Code(), c.code);
  }
}

std::vector<std::string> Continuation(int lines) {
  std::vector<std::string> out = {"220-welcome"};
  for (int k = 0; k < lines; ++k) out.push_back(" line " + std::to_string(k));
  out.push_back("220 ready");
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyLines,
    ::testing::Values(
        ReplyCase{"single", {"220 Savro modem ready"}, FtpReply::kDone, 220},
        ReplyCase{"bareCode", {"200"}, FtpReply::kDone, 200},
        ReplyCase{"preliminary", {"150 opening"}, FtpReply::kDone, 150},
        ReplyCase{"multiLine", {"230-Welcome", "230-more", "230 done"}, FtpReply::kDone, 230},
        // Lines inside a multi-line reply may start with any digits; only the same code and
        // a space end it.
        ReplyCase{"innerCodes",
                  {"211-Features", "211-x", "200 not the end", " EPRT", "211 End"},
                  FtpReply::kDone,
                  211},
        ReplyCase{"endWithBareCode", {"226-almost", "226"}, FtpReply::kDone, 226},
        ReplyCase{"longestAllowed", Continuation(plat::kMaxReplyLines - 2), FtpReply::kDone, 220},
        ReplyCase{"tooManyLines", Continuation(plat::kMaxReplyLines - 1), FtpReply::kTooLarge, 0},
        // A greeting of a hundred lines, as a long banner makes, is a reply like any other.
        ReplyCase{"longBanner", Continuation(100), FtpReply::kDone, 220},
        // Few lines, but more bytes than a reply may have.
        ReplyCase{"tooManyBytes",
                  std::vector<std::string>(plat::kMaxReplyBytes / 502 + 1,
                                           "220-" + std::string(496, 'x')),  // 502 bytes a line
                  FtpReply::kTooLarge, 0},
        ReplyCase{"noCode", {"hello there"}, FtpReply::kMalformed, 0},
        ReplyCase{"shortCode", {"22 ready"}, FtpReply::kMalformed, 0},
        ReplyCase{"classZero", {"020 odd"}, FtpReply::kMalformed, 0},
        ReplyCase{"classSix", {"600 odd"}, FtpReply::kMalformed, 0},
        ReplyCase{"badSeparator", {"220_ready"}, FtpReply::kMalformed, 0},
        ReplyCase{"empty", {""}, FtpReply::kMalformed, 0},
        // A NUL byte is no reply text, in whatever line of the reply it stands.
        ReplyCase{"nulInText", {std::string("220 ready\0junk", 14)}, FtpReply::kMalformed, 0},
        ReplyCase{"nulAtTheEnd", {std::string("200 ok\0", 7)}, FtpReply::kMalformed, 0},
        ReplyCase{
            "nulInContinuation", {"230-Welcome", std::string(" a\0b", 4)}, FtpReply::kMalformed, 0},
        ReplyCase{"nulInTheLastLine",
                  {"230-Welcome", std::string("230 do\0ne", 9)},
                  FtpReply::kMalformed,
                  0}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(FtpReply, ResetStartsAFreshReplyAndTextIsBounded) {
  FtpReply reply;
  const std::string first = "421-" + std::string(2 * plat::kMaxReplyLineBytes, 'x');
  ASSERT_EQ(reply.Feed(first.data(), first.size()), FtpReply::kMore);
  EXPECT_EQ(std::string(reply.Text()).size(), plat::kMaxReplyLineBytes);
  reply.Reset();
  ASSERT_EQ(reply.Feed("226 done", 8), FtpReply::kDone);
  EXPECT_EQ(reply.Code(), 226);
  EXPECT_EQ(reply.Class(), 2);
  EXPECT_STREQ(reply.Text(), "226 done");
}

}  // namespace
