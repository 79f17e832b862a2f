// The modems file: names, comments, and a bad line refusing the whole file by its number.
#include <gtest/gtest.h>

#include "tests/dialogs/TempDir.h"
#include "monitor/ModemList.h"

using monitor::ModemEntry;

namespace {

// One input and the entries it must give, in file order. An empty `users` means that no modem of
// the row has a user, so only rows with user= need the third list; when it is given it must be as
// long as `modems`, since the test indexes both with the same k.
struct GoodCase {
  const char* text;
  std::vector<std::pair<std::string, std::string>> modems;  // address, name
  std::vector<std::string> users = {};                      // of each modem, when not all ""
};

// Words are split at spaces and tabs, and a # ends the line's content even in the middle of a
// word: "x#comment right after" gives the address x. A line with no name takes its address as the
// name. Only a word that begins with user= sets the user, so username=x is a name, and user=a=b is
// cut at its first = alone, giving the user a=b.
TEST(ModemList, ReadsAddressesNamesAndComments) {
  const GoodCase cases[] = {
      {"", {}},
      {"\n  \n# only a comment\n", {}},
      {"127.0.0.1:2121\n", {{"127.0.0.1:2121", "127.0.0.1:2121"}}},
      {"10.0.0.7 hub-7\n", {{"10.0.0.7", "hub-7"}}},
      {"  a.example:21\tnorth   # the north dish\n[::1]:99 v6\r\n",
       {{"a.example:21", "north"}, {"[::1]:99", "v6"}}},
      {"x#comment right after\ny y-name#c", {{"x", "x"}, {"y", "y-name"}}},
      {"last-line-without-break", {{"last-line-without-break", "last-line-without-break"}}},
      {"10.0.0.7 hub-7 user=op7\n10.0.0.8 user=ops # unnamed\n10.0.0.9 plain\n",
       {{"10.0.0.7", "hub-7"}, {"10.0.0.8", "10.0.0.8"}, {"10.0.0.9", "plain"}},
       {"op7", "ops", ""}},
      {"h:21 n user=a=b\n", {{"h:21", "n"}}, {"a=b"}},
      {"h:21 username=x\n", {{"h:21", "username=x"}}, {""}},
  };
  for (const GoodCase& c : cases) {
    std::vector<ModemEntry> out;
    std::string error;
    ASSERT_TRUE(monitor::ParseModemList(c.text, &out, &error)) << c.text << ": " << error;
    // The sizes must agree before the loop below uses an index of `out` on the expected lists.
    ASSERT_EQ(out.size(), c.modems.size()) << c.text;
    for (std::size_t k = 0; k < out.size(); ++k) {
      EXPECT_EQ(out[k].address, c.modems[k].first) << c.text;
      EXPECT_EQ(out[k].name, c.modems[k].second) << c.text;
      EXPECT_EQ(out[k].user, c.users.empty() ? "" : c.users[k]) << c.text;
    }
  }
}

TEST(ModemList, RefusesTheFileAtItsFirstBadLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"a one\nb two three\n", "line 2: expected ADDRESS [NAME] [user=USER], found 3 words"},
      {"a one user=u extra\n", "line 1: expected ADDRESS [NAME] [user=USER], found 4 words"},
      {"a user=u one\n", "line 1: expected ADDRESS [NAME] [user=USER], found 3 words"},
      {"a user=u user=v\n", "line 1: user= given twice (a name cannot begin with user=)"},
      {"a one user=\n", "line 1: user= without a user"},
      {"a user=\n", "line 1: user= without a user"},
      {"a x user=u\nb x\n", "line 2: modem name used twice: x"},
      {"a x user=u\x01v\n", "line 1: a control character in user="},
      {"a same\n# gap\n\nb same\n", "line 4: modem name used twice: same"},
      {"10.0.0.1\n10.0.0.1\n", "line 2: modem name used twice: 10.0.0.1"},
      {"a b\nb a\nc b c\n", "line 3: expected ADDRESS [NAME] [user=USER], found 3 words"},
      {"ok\nhost:99999 big\n", "line 2: not an address (host, host:port or [v6]:port): host:99999"},
      {"host:0\n", "line 1: not an address (host, host:port or [v6]:port): host:0"},
      {"[::1:21 v6\n", "line 1: not an address (host, host:port or [v6]:port): [::1:21"},
      {"h:port name\n", "line 1: not an address (host, host:port or [v6]:port): h:port"},
  };
  for (const auto& c : cases) {
    // `out` starts with one entry so that a change shows: for "ok" followed by host:99999,
    // appending the good first line before the refusal would make the size 2.
    std::vector<ModemEntry> out = {{"kept", "kept"}};
    std::string error;
    EXPECT_FALSE(monitor::ParseModemList(c.text, &out, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    ASSERT_EQ(out.size(), 1u) << "a refused file changes nothing";
  }
}

// A name becomes a label value of every metric and a JSON string: it must be valid UTF-8
// without control characters, and one that is not refuses the file at its line.
TEST(ModemList, NamesArePrintableUtf8) {
  // Positions count bytes from 1 within the name, not within the line, and point at the start of
  // the bad sequence: na followed by the cut-off E2 82 is refused at byte 3. C0 AF is an overlong
  // form, ED A0 80 a surrogate and F4 90 80 80 lies above U+10FFFF. C2 85 is well-formed UTF-8,
  // yet it encodes the control character U+0085.
  const struct {
    // A std::string, not a pointer, because one row holds a NUL byte: its length of 11 is given
    // explicitly, and a plain C string would end after "nul".
    std::string text;
    std::string error;  // "" when taken
  } cases[] = {
      {"a quo\"te\nb back\\slash\nc \xC3\xBCn\xC3\xAF\xE2\x82\xAC\xF0\x9F\x98\x80\n"
       "d <img/src=x>\n",
       ""},
      {"a ok\nb caf\xE9\n", "line 2: modem name caf\\xE9: not valid UTF-8 at byte 4"},
      {"a \xC0\xAF\n", "line 1: modem name \\xC0\\xAF: not valid UTF-8 at byte 1"},
      {"a \xED\xA0\x80x\n", "line 1: modem name \\xED\\xA0\\x80x: not valid UTF-8 at byte 1"},
      {"a \xF4\x90\x80\x80\n",
       "line 1: modem name \\xF4\\x90\\x80\\x80: not valid UTF-8 at byte 1"},
      {"a na\xE2\x82\n", "line 1: modem name na\\xE2\\x82: not valid UTF-8 at byte 3"},
      {std::string("a nul\0byte\n", 11),
       "line 1: modem name nul\\x00byte: a control character (U+0000) at byte 4"},
      {"a bell\x07\n", "line 1: modem name bell\\x07: a control character (U+0007) at byte 5"},
      {"a esc\x1b[31m\n",
       "line 1: modem name esc\\x1B[31m: a control character (U+001B) at byte 4"},
      {"a del\x7f\n", "line 1: modem name del\\x7F: a control character (U+007F) at byte 4"},
      {"a c1\xC2\x85\n", "line 1: modem name c1\\xC2\\x85: a control character (U+0085) at byte 3"},
  };
  for (const auto& c : cases) {
    std::vector<ModemEntry> out;
    std::string error;
    // An empty expected error stands for success, so one comparison serves both the accepted and
    // the refused rows.
    EXPECT_EQ(monitor::ParseModemList(c.text, &out, &error), c.error.empty()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::vector<ModemEntry> out;
  std::string error;
  // An address given directly becomes a name as well, so it meets the same UTF-8 check; the
  // message has no line number because there is no file.
  EXPECT_FALSE(monitor::ModemsFromAddresses({"10.0.0.1:21", "caf\xE9:21"}, &out, &error));
  EXPECT_EQ(error, "modem name caf\\xE9:21: not valid UTF-8 at byte 4");
}

TEST(ModemList, ReadsAFileAndNamesItInErrors) {
  TempDir dir;
  std::vector<ModemEntry> out;
  std::string error;
  const std::string good = dir.Write("good.txt", "127.0.0.1:1 one\n127.0.0.1:2 two\n");
  ASSERT_TRUE(monitor::ReadModemList(good, &out, &error)) << error;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].name, "two");

  const std::string empty = dir.Write("empty.txt", "");
  EXPECT_TRUE(monitor::ReadModemList(empty, &out, &error)) << error;
  // The two modems of the file before are gone: a successful read replaces the content of `out`
  // and does not append to it. A file without modems is a valid list.
  EXPECT_TRUE(out.empty());

  const std::string bad = dir.Write("bad.txt", "a\nb c d\n");
  EXPECT_FALSE(monitor::ReadModemList(bad, &out, &error));
  EXPECT_EQ(error, bad + ": line 2: expected ADDRESS [NAME] [user=USER], found 3 words");

  // Unlike an empty file, an absent one is a failure, told with the path in front.
  EXPECT_FALSE(monitor::ReadModemList(dir.path + "/absent.txt", &out, &error));
  EXPECT_EQ(error, dir.path + "/absent.txt: cannot read");
}

TEST(ModemList, AddressesOfTheCommandLineAreTheirOwnNames) {
  std::vector<ModemEntry> out;
  std::string error;
  ASSERT_TRUE(monitor::ModemsFromAddresses({"a:1", "b:2"}, &out, &error));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "a:1");
  // Since each address is its own name, repeating an address is a repeated name.
  EXPECT_FALSE(monitor::ModemsFromAddresses({"a:1", "a:1"}, &out, &error));
  EXPECT_EQ(error, "modem name used twice: a:1");
}

}
