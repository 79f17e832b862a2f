// The listen address of a server, as the exporters write it: what is taken and where it
// listens, what is refused and why, and a port already in use.
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "platform/ListenAddress.h"
#include "platform/ftp/NetSocket.h"

namespace {

// Listens on `text` and gives where, as ListeningText writes it, with the port as "P".
std::string WhereItListens(const std::string& text) {
  plat::ListenAddress address;
  std::string why;
  // The two failure prefixes tell a text that did not parse from an address that parsed but could
  // not be listened on. Neither can equal an expected address, so a failing comparison prints the
  // stage and its reason.
  if (!plat::ParseListenAddress(text, &address, &why)) return "refused: " + why;
  const int fd = plat::OpenListener(address, 8, &why);
  if (fd < 0) return "not served: " + why;
  // The text is read from the open descriptor, so this has to come before the close.
  std::string where = plat::ListeningText(fd);
  ::close(fd);
  // Port 0 lets the system pick a port, so the number differs from run to run and is replaced. The
  // search runs from the end because an IPv6 address has colons of its own: "[::1]:40123" becomes
  // "[::1]:P".
  const std::size_t colon = where.rfind(':');
  return colon == std::string::npos ? where : where.substr(0, colon) + ":P";
}

// Tries a real listen, since "::1" can parse on a machine whose IPv6 is switched off.
bool HaveIpv6Loopback() {
  plat::NetAddress any;
  plat::NetSocket probe;
  return any.Parse("::1", 0) && probe.Listen(any, 1);
}

TEST(ListenAddress, TakesTheExportersFormsAndListensWhereTheySay) {
  const struct {
    const char* text;
    const char* listens;
    bool v6;
  } cases[] = {
      {"127.0.0.1:0", "127.0.0.1:P", false},
      {":0", ":P", true},  // every interface, IPv4 and IPv6 on one socket
      {"[::1]:0", "[::1]:P", true},
      {"[::]:0", ":P", true},
      {"127.1:0", "127.0.0.1:P", false},  // the resolver's short form of 127.0.0.1
      {"localhost:0", "127.0.0.1:P", false},
      {"0.0.0.0:0", "0.0.0.0:P", false},
  };
  const bool v6 = HaveIpv6Loopback();
  for (const auto& c : cases) {
    if (c.v6 && !v6) continue;  // a machine without IPv6 cannot listen there
    EXPECT_EQ(WhereItListens(c.text), c.listens) << c.text;
  }
}

TEST(ListenAddress, RefusesEveryOtherFormWithItsReason) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"9831",
       "a port alone: write :9831 for every interface, or 127.0.0.1:9831 for this "
       "machine only"},
      {"999.0.0.1:9832", "not an IPv4 address: 999.0.0.1"},
      {"1.2.3.4.5:80", "not an IPv4 address: 1.2.3.4.5"},
      {"127.0.0.1:99999", "port out of range (0 to 65535): 99999"},
      {"127.0.0.1:123456", "port out of range (0 to 65535): 123456"},
      {"127.0.0.1:-1", "port not a number: -1"},
      {"127.0.0.1:http", "port not a number: http"},
      {"127.0.0.1:", "no port after the colon"},
      {"::1:9831", "an IPv6 address is written in brackets: [IPv6]:PORT"},
      {"[::1]", "no :PORT after the bracket"},
      {"[::1]9831", "no :PORT after the bracket"},
      {"[::1:9831", "no closing bracket"},
      {"[]:9831", "no IPv6 address between the brackets"},
      {"[127.0.0.1]:9831", "not an IPv6 address: 127.0.0.1"},
      {"localhost", "no port: give HOST:PORT, [IPv6]:PORT or :PORT"},
      {"", "empty: give HOST:PORT, [IPv6]:PORT or :PORT"},
      {"no-such-host.invalid:9831", "name not found: no-such-host.invalid"},
  };
  // Address and reason are made anew for each case, so a reason left by the case before cannot
  // pass for this one's.
  for (const auto& c : cases) {
    plat::ListenAddress address;
    std::string why;
    EXPECT_FALSE(plat::ParseListenAddress(c.text, &address, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

TEST(ListenAddress, APortInUseIsRefusedAsInUse) {
  plat::NetAddress at;
  plat::NetSocket taken;
  // Port 0 takes a free port, and LocalAddress writes the bound address back into `at`, so
  // at.Port() below is the real number. `taken` has to live until OpenListener has been tried, or
  // the port would be free again.
  ASSERT_TRUE(at.Parse("127.0.0.1", 0) && taken.Listen(at, 1) && taken.LocalAddress(&at));
  plat::ListenAddress address;
  std::string why;
  ASSERT_TRUE(plat::ParseListenAddress("127.0.0.1:" + std::to_string(at.Port()), &address, &why));
  EXPECT_EQ(plat::OpenListener(address, 8, &why), -1);
  EXPECT_EQ(why, "address in use");
}

TEST(ListenAddress, EveryInterfaceIsReachedOverIpv4AndIpv6) {
  if (!HaveIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback";
  plat::ListenAddress address;
  std::string why;
  ASSERT_TRUE(plat::ParseListenAddress(":0", &address, &why)) << why;
  const int fd = plat::OpenListener(address, 8, &why);
  ASSERT_GE(fd, 0) << why;
  const std::string where = plat::ListeningText(fd);
  // The port follows the last colon, as in ":40123", which gives 40123.
  const int port = std::stoi(where.substr(where.rfind(':') + 1));
  // Nothing here accepts the connections: the system completes them in the listener's queue, whose
  // length of 8 has room for both clients.
  for (const char* host : {"127.0.0.1", "::1"}) {
    plat::NetAddress to;
    plat::NetSocket client;
    ASSERT_TRUE(to.Parse(host, port));
    EXPECT_TRUE(client.Connect(to, 5000)) << host;
  }
  ::close(fd);
}

}
