// The texts that name places: the modem's address as typed, and the data port commands.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftp/DataPort.h"
#include "platform/ftp/HostPort.h"

namespace {

struct HostPortCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
};

// Each row is parsed with 21 as the default port, so a text that names no port must yield 21. An
// unbracketed ::1 is taken whole as the host; a port after an IPv6 host needs the brackets. The
// ports 0 and 65536 lie just outside the accepted range.
TEST(HostPort, SplitsWhatTheUserTypes) {
  const HostPortCase cases[] = {
      {"192.168.1.20", true, "192.168.1.20", 21},
      {"modem.local", true, "modem.local", 21},
      {"127.0.0.1:2121", true, "127.0.0.1", 2121},
      {"  modem:65535 ", true, "modem", 65535},
      {"[::1]:2121", true, "::1", 2121},
      {"[fe80::1]", true, "fe80::1", 21},
      {"::1", true, "::1", 21},
      {"2001:db8::7", true, "2001:db8::7", 21},
      {"", false, "", 0},
      {"   ", false, "", 0},
      {":2121", false, "", 0},
      {"modem:", false, "", 0},
      {"modem:0", false, "", 0},
      {"modem:65536", false, "", 0},
      {"modem:21x", false, "", 0},
      {"modem:-5", false, "", 0},
      {"[::1", false, "", 0},
      {"[::1]x", false, "", 0},
      {"[::1]:", false, "", 0},
      {"[]:21", false, "", 0},
  };
  for (const HostPortCase& c : cases) {
    char host[64] = "";
    int port = 0;
    EXPECT_EQ(plat::SplitHostPort(c.text, 21, host, sizeof host, &port), c.ok) << c.text;
    // After a refusal the host and port go unchecked, so the test sets no rule for what they then
    // hold.
    if (!c.ok) continue;
    EXPECT_STREQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(HostPort, RefusesAHostThatDoesNotFit) {
  char host[8];
  int port = 0;
  // Seven characters and the terminating zero fill the 8 bytes exactly; an eighth character leaves
  // no room for the zero.
  EXPECT_TRUE(plat::SplitHostPort("abcdefg:1", 21, host, sizeof host, &port));
  EXPECT_FALSE(plat::SplitHostPort("abcdefgh:1", 21, host, sizeof host, &port));
}

// PORT carries the port as two decimal bytes, high one first: 50000 = 195 * 256 + 80, and 256
// gives 1,0. IPv6 hosts go out as EPRT, with the port as one number.
TEST(DataPort, CommandsRoundTrip) {
  const struct {
    const char* host;
    int port;
    const char* command;
  } cases[] = {
      {"127.0.0.1", 50000, "PORT 127,0,0,1,195,80"},
      {"10.1.2.3", 256, "PORT 10,1,2,3,1,0"},
      {"::1", 50000, "EPRT |2|::1|50000|"},
      {"2001:db8::7", 1025, "EPRT |2|2001:db8::7|1025|"},
  };
  for (const auto& c : cases) {
    plat::NetAddress address;
    ASSERT_TRUE(address.Parse(c.host, c.port));
    char command[128];
    ASSERT_TRUE(plat::FormatDataPortCommand(address, command, sizeof command));
    EXPECT_STREQ(command, c.command);
    plat::NetAddress back;
    // PORT and EPRT are both four letters and a space, so + 5 reaches the argument, and the first
    // letter selects its syntax.
    ASSERT_TRUE(plat::ParseDataPort(command + 5, command[0] == 'E', &back)) << command;
    EXPECT_TRUE(back.SameHost(address)) << command;
    EXPECT_EQ(back.Port(), c.port) << command;
  }
}

// Some extended rows are well formed but pair family 1 with an IPv6 address or family 2 with an
// IPv4 one.
TEST(DataPort, RefusesMalformedArguments) {
  const struct {
    const char* argument;
    bool extended;
  } cases[] = {
      {"127,0,0,1,195", false},
      {"127,0,0,1,195,80,1", false},
      {"127,0,0,256,1,1", false},
      {"127,0,0,1,-1,80", false},
      {"a,b,c,d,e,f", false},
      {"", false},
      {"|1|127.0.0.1|0|", true},
      {"|3|::1|2000|", true},
      {"|2|127.0.0.1|2000|", true},
      {"|1|::1|2000|", true},
      {"|2|::1|2000", true},
      {"|2|::1|70000|", true},
      {"", true},
      {"|2||2000|", true},
  };
  for (const auto& c : cases) {
    plat::NetAddress out;
    EXPECT_FALSE(plat::ParseDataPort(c.argument, c.extended, &out)) << c.argument;
  }
  plat::NetAddress other;
  EXPECT_TRUE(plat::ParseDataPort("!1!10.0.0.1!2000!", true, &other)) << "any delimiter";
}

}  // namespace
