// The client against a scripted server: the exact commands it sends, the replies it accepts,
// and every way a server can break the conversation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "ScriptedFtpServer.h"
#include "platform/Internet.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/ftp/DataPort.h"
#include "platform/ftp/FtpReply.h"

namespace {

using Steps = std::vector<ScriptedFtpServer::Step>;
using S = ScriptedFtpServer;

// Whether a heard command names a data port on the host `host`, with the verb `verb`.
bool NamesDataPort(const std::string& command, const char* verb, const char* host) {
  plat::NetAddress port;
  plat::NetAddress expected;
  // The prefix test runs first, so the text is known to hold at least five characters before `+ 5`
  // skips the four-letter verb and its space. A verb starting with E selects the extended form of
  // the address. Only the host is compared, because the client's data port number can't be known
  // beforehand.
  return command.rfind(std::string(verb) + " ", 0) == 0 && expected.Parse(host, 0) &&
         plat::ParseDataPort(command.c_str() + 5, verb[0] == 'E', &port) && port.SameHost(expected);
}

// Takes the first script by value and appends to that copy, so callers can nest joins and reuse a
// script without changing it.
Steps Join(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds a repeatable payload: bytes 0, 1 and 2 are 3, 10 and 17, and byte 37 wraps from 262 to 6.
// As 7 is odd, the pattern repeats only after 256 bytes, so lost or shifted data shows up in a
// comparison. A full period also holds NUL, CR and LF, which a text-mode transfer could alter.
std::string Frame(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 7 + 3) & 0xFF);
  return bytes;
}

using Client = TestConnection;

// Scripts one good download for use after a login. The first Hear takes the data port command and
// the second the RETR; the 226 follows the data, and the client must read it before its next
// command.
Steps Retrieve(const std::string& payload) {
  return {S::Hear(),
          S::Say("200 port ok"),
          S::Hear(),
          S::Say("150 opening"),
          S::SendData(payload),
          S::Say("226 done")};
}

TEST(FtpProtocol, ReadsAFileWithTheModemsConversation) {
  const std::string frame = Frame(2050);
  ScriptedFtpServer server(Join(S::Login(), Retrieve(frame)));
  ASSERT_TRUE(server.Listening());
  std::string got;
  {
    // The inner block ends the client before the server's commands are examined; its closing is
    // what sends the QUIT expected last.
    Client client(server.Address());
    ASSERT_NE(client.handle, kNoHandle);
    ASSERT_TRUE(client.Get("savro:", &got));
  }
  EXPECT_EQ(got, frame);
  const std::vector<std::string> heard = server.Commands();
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_EQ(heard[0], "USER rdx7310");
  // No text is heard after the verb for the built-in login, whereas a configured password follows
  // it, as in "PASS s3cret" further down.
  EXPECT_EQ(heard[1], "PASS");
  EXPECT_EQ(heard[2], "TYPE I");
  EXPECT_TRUE(NamesDataPort(heard[3], "PORT", "127.0.0.1")) << heard[3];
  EXPECT_EQ(heard[4], "RETR savro:");
  EXPECT_EQ(heard[5], "QUIT");
}

TEST(FtpProtocol, TakesGreetingsAndLoginsOfEveryShape) {
  // A preliminary 120, a multi-line greeting, and a login that needs no password.
  const Steps script = {S::Say("120 ready in a moment"),
                        S::Say("220-Savro modem\r\n  firmware 2.1\r\n220 ready"),
                        S::Hear(),
                        S::Say("230-no password here\r\n230 logged in"),
                        S::Hear(),
                        S::Say("200 binary")};
  ScriptedFtpServer server(script);
  ASSERT_TRUE(server.Listening());
  {
    Client client(server.Address());
    EXPECT_NE(client.handle, kNoHandle);
  }
  // PASS is absent because USER was already answered with 230. Had the 120 been taken as the
  // greeting, or an inner line as a whole reply, the commands and replies would no longer pair up.
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER rdx7310", "TYPE I", "QUIT"}));
}

// RFC 1123: a client that bounds its lines recovers from longer ones. A banner of a hundred
// lines and lines of thousands of bytes are read past; what is kept of a line is bounded.
TEST(FtpProtocol, ReadsPastLongLinesAndLongReplies) {
  std::string banner = "220-Savro modem";
  for (int k = 0; k < 100; ++k) banner += "\r\n  banner line " + std::to_string(k);
  // The same code followed by a space ends the multi-line greeting. This closing line is 3004
  // characters long, so the end must be recognised from its start even though the rest is not
  // kept.
  banner += "\r\n220 " + std::string(3000, 'r');
  const std::string frame = Frame(2050);
  const Steps script = {S::Say(banner),
                        S::Hear(),
                        S::Say("331 " + std::string(2000, 'p')),
                        S::Hear(),
                        S::Say("230 logged in"),
                        S::Hear(),
                        S::Say("200 binary"),
                        S::Hear(),
                        S::Say("200 port ok"),
                        S::Hear(),
                        S::Say("150 " + std::string(5000, 'o')),
                        S::SendData(frame),
                        S::Say("226 done")};
  ScriptedFtpServer server(script);
  ASSERT_TRUE(server.Listening());
  std::string got;
  {
    Client client(server.Address());
    ASSERT_NE(client.handle, kNoHandle);
    EXPECT_TRUE(client.Get("savro:", &got));
  }
  EXPECT_EQ(got, frame);
  EXPECT_EQ(server.Commands().back(), "QUIT") << "the conversation stayed in step";
}

// The peer is reached through an IPv6 socket, but its address is really IPv4, so the client must
// unwrap it and announce the data port with PORT and a plain IPv4 host.
TEST(FtpProtocol, UsesPortForAnIpv4MappedPeer) {
  ScriptedFtpServer server(Join(S::Login(), Retrieve(Frame(2048))));
  ASSERT_TRUE(server.Listening());
  // Keeps the colon along with the port number, so that the text can be appended directly after
  // the closing bracket of the mapped address.
  const std::string port = server.Address().substr(server.Address().rfind(':'));
  std::string got;
  {
    Client client("[::ffff:127.0.0.1]" + port);
    if (client.handle == kNoHandle) GTEST_SKIP() << "no IPv4-mapped addresses here";
    EXPECT_TRUE(client.Get("savro:", &got));
  }
  EXPECT_EQ(got.size(), 2048u);
  const std::vector<std::string> heard = server.Commands();
  // Index 3 is the data port command, after USER, PASS and TYPE. The size is asserted first
  // because indexing past the end of the vector would be undefined.
  ASSERT_GE(heard.size(), 4u);
  EXPECT_TRUE(NamesDataPort(heard[3], "PORT", "127.0.0.1")) << heard[3];
}

// PORT can carry only an IPv4 address, so over IPv6 the client has to announce its data port with
// EPRT. The test is skipped where the machine has no IPv6 loopback.
TEST(FtpProtocol, UsesEprtOverIpv6) {
  ScriptedFtpServer server(Join(S::Login(), Retrieve(Frame(2048))), "::1");
  if (!server.Listening()) GTEST_SKIP() << "no IPv6 loopback here";
  std::string got;
  {
    Client client(server.Address());
    ASSERT_NE(client.handle, kNoHandle);
    EXPECT_TRUE(client.Get("savro:", &got));
  }
  EXPECT_EQ(got.size(), 2048u);
  const std::vector<std::string> heard = server.Commands();
  ASSERT_GE(heard.size(), 4u);
  EXPECT_TRUE(NamesDataPort(heard[3], "EPRT", "::1")) << heard[3];
}

TEST(FtpProtocol, SettingsReplaceOnlyTheBuiltInLogin) {
  WriteSetting("FtpUser", "tech");
  WriteSetting("FtpPassword", "s3cret");
  // The file that now holds a password is readable by its owner only.
  EXPECT_EQ(std::filesystem::status(plat::RegistryFilePath()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Two servers keep the two logins' commands apart: one client gives no name and falls back to
  // the settings, the other passes its own, which must win over them.
  ScriptedFtpServer fromSettings(S::Login());
  ScriptedFtpServer fromCaller(S::Login());
  ASSERT_TRUE(fromSettings.Listening() && fromCaller.Listening());
  {
    Client client(fromSettings.Address());
    EXPECT_NE(client.handle, kNoHandle);
  }
  {
    Client client(fromCaller.Address(), "other", "pw");
    EXPECT_NE(client.handle, kNoHandle);
  }
  // Settings outlive the clients, so they are removed before the checks below, where a failing
  // ASSERT would leave the test early. Later tests expect the built-in "USER rdx7310".
  RemoveSettings();
  const auto a = fromSettings.Commands();
  const auto b = fromCaller.Commands();
  ASSERT_GE(a.size(), 2u);
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(a[0], "USER tech");
  EXPECT_EQ(a[1], "PASS s3cret");
  EXPECT_EQ(b[0], "USER other");
  EXPECT_EQ(b[1], "PASS pw");
}

TEST(FtpProtocol, ErrorRepliesFailTheOpenAndKeepTheConnection) {
  const std::string frame = Frame(2049);
  // The script serves three downloads on one connection. The first gets 200 for its port and 550
  // for RETR. The second gets 500 for its port and sends no RETR, so a single Hear covers it. The
  // third runs normally, which proves that neither refusal broke the connection.
  const Steps script = Join(
      S::Login(), Join({S::Hear(), S::Say("200 ok"), S::Hear(), S::Say("550 status: not ready"),
                        S::Hear(), S::Say("500 no active mode today")},
                       Retrieve(frame)));
  ScriptedFtpServer server(script);
  ASSERT_TRUE(server.Listening());
  Client client(server.Address());
  ASSERT_NE(client.handle, kNoHandle);
  std::string got;
  EXPECT_FALSE(client.Get("status:", &got));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR) << "refused RETR";
  EXPECT_FALSE(client.Get("savro:", &got));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR) << "refused PORT";
  EXPECT_TRUE(client.Get("savro:", &got));
  EXPECT_EQ(got, frame);
}

TEST(FtpProtocol, ClosingEarlyReadsTheFinalReplyAndStaysInStep) {
  const std::string big = Frame(5000);
  // The client takes 2050 of the 5000 bytes and closes, leaving 2950 unread. The 426 must still be
  // consumed then; otherwise the next download would take it as the answer to its port command.
  const Steps abandoned = {S::Hear(),        S::Say("200 ok"),
                           S::Hear(),        S::Say("150 opening"),
                           S::SendData(big), S::Say("426 transfer aborted")};
  ScriptedFtpServer server(Join(Join(S::Login(), abandoned), Retrieve(Frame(2050))));
  ASSERT_TRUE(server.Listening());
  Client client(server.Address());
  std::string got;
  // The download counts as successful despite the 426 at its end, since the bytes asked for had
  // arrived. An upload is judged differently: there the final reply decides.
  ASSERT_TRUE(client.Get("savro:", &got));
  EXPECT_EQ(got, big.substr(0, 2050)) << "one read of 2050 takes the first 2050 bytes";
  EXPECT_TRUE(client.Get("savro:", &got));
  EXPECT_EQ(got.size(), 2050u);
}

// Closing a file that was written reads the server's final reply: only a 2xx one means the
// file arrived whole, and the close says so.
TEST(FtpProtocol, ClosingAnUploadReportsItsFinalReply) {
  // The timeouts are shared beyond this test, so they are saved here and put back at the end. Only
  // the wait for the final reply is shortened, to 300 ms, so that the case without a reply ends
  // quickly.
  const plat::FtpTimeouts saved = plat::GetFtpTimeouts();
  plat::FtpTimeouts quick = saved;
  quick.finalReplyMs = 300;
  plat::SetFtpTimeouts(quick);
  const struct {
    const char* finalReply;  // nullptr: none comes
    BOOL closed;
    DWORD error;
  } cases[] = {{"226 stored", TRUE, 0},
               {"250 ok", TRUE, 0},
               {"552 exceeded storage allocation", FALSE, ERROR_INTERNET_EXTENDED_ERROR},
               {"451 upload incomplete", FALSE, ERROR_INTERNET_EXTENDED_ERROR},
               {"426 connection closed", FALSE, ERROR_INTERNET_EXTENDED_ERROR},
               {nullptr, FALSE, ERROR_INTERNET_TIMEOUT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finalReply ? c.finalReply : "no final reply");
    Steps script = Join(S::Login(), {S::Hear(), S::Say("200 port ok"), S::Hear(),
                                     S::Say("150 send it"), S::TakeData()});
    // A case without a reply keeps the connection open and silent. The close then runs into the
    // shortened wait and reports a timeout instead of a server error.
    script.push_back(c.finalReply ? S::Say(c.finalReply) : S::Hold());
    ScriptedFtpServer server(script);
    ASSERT_TRUE(server.Listening());
    Client client(server.Address());
    const HINTERNET file = FtpOpenFileA(client.handle, "app:", GENERIC_WRITE, kModemFileFlags, 0);
    ASSERT_NE(file, kNoHandle);
    DWORD taken = 0;
    ASSERT_TRUE(InternetWriteFile(file, "image", 5, &taken));
    // Clears any value left by earlier calls, so the 0 expected in the successful cases shows that
    // the close itself set no error.
    SetLastError(0);
    EXPECT_EQ(InternetCloseHandle(file), c.closed);
    EXPECT_EQ(GetLastError(), c.error);
  }
  plat::SetFtpTimeouts(saved);
}

TEST(FtpProtocol, RefusedLoginGivesNoConnection) {
  // The 530 answers PASS, and a refusal at that point has its own login error. A refused TYPE, by
  // contrast, yields the general extended error, as the typeRefused case shows.
  ScriptedFtpServer server({S::Say("220 ready"), S::Hear(), S::Say("331 password"), S::Hear(),
                            S::Say("530 login incorrect")});
  ASSERT_TRUE(server.Listening());
  Client client(server.Address());
  EXPECT_EQ(client.handle, kNoHandle);
  EXPECT_EQ(client.connectError, ERROR_INTERNET_LOGIN_FAILURE);
}

// One way for connecting to fail. The script starts at the greeting, before any login, and the
// error is the one the connect must leave behind.
struct ConnectFault {
  const char* name;
  Steps script;
  DWORD error;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const ConnectFault& c, std::ostream* out) { *out << c.name; }

class ConnectFaults : public ::testing::TestWithParam<ConnectFault> {};

// How long a silent server holds the connect is Deadline.EachSilenceEndsAtTheEndOfItsOwnWait's
// to check, on a scripted clock.
TEST_P(ConnectFaults, GiveNoConnection) {
  ScriptedFtpServer server(GetParam().script);
  ASSERT_TRUE(server.Listening());
  Client client(server.Address());
  EXPECT_EQ(client.handle, kNoHandle);
  EXPECT_EQ(client.connectError, GetParam().error);
}

// The moment of the failure decides the error. Silence or a close before any greeting means no
// greeting, while a 421 in its place means the server dropped the client. Once the 220 has
// arrived, silence is an ordinary timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFaults,
    ::testing::Values(
        ConnectFault{"noGreeting", {S::Hold()}, ERROR_FTP_NO_GREETING},
        ConnectFault{"greeting421", {S::Say("421 too busy")}, ERROR_FTP_DROPPED},
        ConnectFault{"closedAtOnce", {S::Close()}, ERROR_FTP_NO_GREETING},
        ConnectFault{"silentAfterUser", {S::Say("220 ready"), S::Hold()}, ERROR_INTERNET_TIMEOUT},
        ConnectFault{
            "typeRefused",
            {S::Say("220 ready"), S::Hear(), S::Say("230 in"), S::Hear(), S::Say("504 no binary")},
            ERROR_INTERNET_EXTENDED_ERROR}),
    [](const ::testing::TestParamInfo<ConnectFault>& info) {
      // The name becomes the suffix of the test's name, so it must be unique within the suite and
      // made of letters, digits or underscores.
      return std::string(info.param.name);
    });

// One way for a download to break the connection. The steps follow a good login, so the first Hear
// takes the data port command.
struct BrokenCase {
  const char* name;
  Steps afterLogin;
  DWORD error;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BreakingReplies : public ::testing::TestWithParam<BrokenCase> {};

// The open fails, and the connection is given up for good: later calls fail at once, without
// a word to the server (which hears no second data port). When the silent cases fail is
// Deadline.EachSilenceEndsAtTheEndOfItsOwnWait's to check, on a scripted clock.
TEST_P(BreakingReplies, BreakTheConnection) {
  const BrokenCase& c = GetParam();
  ScriptedFtpServer server(Join(S::Login(), c.afterLogin));
  ASSERT_TRUE(server.Listening());
  {
    Client client(server.Address());
    ASSERT_NE(client.handle, kNoHandle);
    std::string got;
    EXPECT_FALSE(client.Get("savro:", &got));
    EXPECT_EQ(GetLastError(), c.error);
    // Whatever error the first open gave, this one must report a dropped connection, because the
    // client remembers the break and no longer tries.
    EXPECT_EQ(FtpOpenFileA(client.handle, "savro:", GENERIC_READ, kModemFileFlags, 0), kNoHandle);
    EXPECT_EQ(GetLastError(), ERROR_FTP_DROPPED);
  }
  const std::vector<std::string> heard = server.Commands();
  // Both verbs are counted, so the check does not depend on the address family. The one expected
  // command belongs to the first, failed open.
  const auto ports = std::count_if(heard.begin(), heard.end(), [](const std::string& command) {
    return command.rfind("PORT ", 0) == 0 || command.rfind("EPRT ", 0) == 0;
  });
  EXPECT_EQ(ports, 1) << "the broken connection asked the server again";
}

// Opens a multi-line reply that no "150 " line ever closes, with more continuation lines than the
// limit allows. The client must stop at the limit rather than read on for an end.
std::string EndlessReply() {
  std::string text = "150-here it comes";
  for (int k = 0; k < plat::kMaxReplyLines + 5; ++k) text += "\r\n more";
  return text;
}

// Long lines of few lines, more bytes than one reply may have.
std::string HugeReply() {
  std::string text = "150-here it comes";
  const std::string line = "\r\n " + std::string(4000, 'y');
  // Each added line is 4003 bytes, counting its line break and space. The loop runs until the
  // lines already added exceed the byte limit, so the text is sure to pass it whatever the limit's
  // value.
  for (std::size_t k = 0; k * line.size() <= plat::kMaxReplyBytes; ++k) text += line;
  return text;
}

// A well-formed reply can still break the connection: in outOfPlace a 226 comes where the 150
// should open the transfer. Silence is told apart by its place: before the 150 it is a timeout,
// after it a missing data connection.
INSTANTIATE_TEST_SUITE_P(
    Cases, BreakingReplies,
    ::testing::Values(
        BrokenCase{"endlessReply",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Say(EndlessReply())},
                   ERROR_FTP_REPLY_TOO_LONG},
        BrokenCase{"hugeReply",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Say(HugeReply())},
                   ERROR_FTP_REPLY_TOO_LONG},
        BrokenCase{"service421",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Say("421 closing")},
                   ERROR_FTP_DROPPED},
        BrokenCase{"malformed", {S::Hear(), S::Say("hello there")}, ERROR_FTP_DROPPED},
        BrokenCase{"outOfPlace",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Say("226 done")},
                   ERROR_FTP_DROPPED},
        BrokenCase{"silentAfterRetr",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Hold()},
                   ERROR_INTERNET_TIMEOUT},
        BrokenCase{"closedMidway",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Close()},
                   ERROR_INTERNET_CONNECTION_ABORTED},
        // The data connection comes from another host than the server's: it is closed
        // unread, and the server's 226 then tells of a transfer that did not reach us.
        BrokenCase{"dataFromElsewhere",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Say("150 opening"),
                    S::SendData(Frame(2050), "127.0.0.2"), S::Say("226 done")},
                   ERROR_FTP_NO_DATA_CONNECTION},
        BrokenCase{"noDataConnection",
                   {S::Hear(), S::Say("200 ok"), S::Hear(), S::Say("150 opening"), S::Hold()},
                   ERROR_FTP_NO_DATA_CONNECTION}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(FtpProtocol, HandlesAreCheckedAndOneFileAtATime) {
  ScriptedFtpServer server(
      Join(S::Login(), {S::Hear(), S::Say("200 ok"), S::Hear(), S::Say("150 opening"),
                        S::SendData(Frame(10)), S::Say("226 done")}));
  ASSERT_TRUE(server.Listening());
  Client client(server.Address());
  DWORD got = 0;
  char buffer[16];
  // The handle is live but names a connection, not a file, so the error is about its type. A
  // handle that was already closed gives ERROR_INVALID_HANDLE at the end of this test.
  EXPECT_FALSE(InternetReadFile(client.handle, buffer, sizeof buffer, &got));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(InternetCloseHandle(kNoHandle));
  EXPECT_EQ(FtpOpenFileA(kNoHandle, "savro:", GENERIC_READ, kModemFileFlags, 0), kNoHandle);
  // The line break would end the RETR command and make the rest a second one. The name is turned
  // down before anything is sent: the script has steps for one download only, and that download
  // still succeeds below.
  EXPECT_EQ(FtpOpenFileA(client.handle, "bad\r\nDELE x", GENERIC_READ, kModemFileFlags, 0),
            kNoHandle);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << "no command is smuggled in a name";

  const HINTERNET file = FtpOpenFileA(client.handle, "savro:", GENERIC_READ, kModemFileFlags, 0);
  ASSERT_NE(file, kNoHandle);
  // A second open is turned down while the first file is open, without harm to the running
  // transfer: the read below still gets its data.
  EXPECT_EQ(FtpOpenFileA(client.handle, "status:", GENERIC_READ, kModemFileFlags, 0), kNoHandle);
  EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
  DWORD taken = 0;
  EXPECT_FALSE(InternetWriteFile(file, "x", 1, &taken)) << "a file opened for reading";
  // The buffer holds 16 bytes and the file 10, so the read must succeed with a short count rather
  // than wait for six more bytes or fail.
  ASSERT_TRUE(InternetReadFile(file, buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 10u) << "the read returns at the end of the file";
  EXPECT_TRUE(InternetCloseHandle(file));
  EXPECT_FALSE(InternetCloseHandle(file)) << "a handle is closed once";
  EXPECT_FALSE(InternetReadFile(file, buffer, sizeof buffer, &got));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FtpProtocol, ClosingASessionClosesWhatWasMadeOnIt) {
  ScriptedFtpServer server(S::Login());
  ASSERT_TRUE(server.Listening());
  const HINTERNET session = InternetOpenA("Savro", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  const HINTERNET connection = InternetConnectA(session, server.Address().c_str(), 21, nullptr,
                                                nullptr, INTERNET_SERVICE_FTP, 0, 0);
  ASSERT_NE(connection, kNoHandle);
  // Closing the session also closes the connection made on it, which sends the QUIT. The
  // connection's handle is therefore no longer valid, and closing it again must fail.
  EXPECT_TRUE(InternetCloseHandle(session));
  EXPECT_FALSE(InternetCloseHandle(connection));
  EXPECT_EQ(server.Commands().back(), "QUIT");
}

TEST(FtpProtocol, RefusesWhatItDoesNotServe) {
  EXPECT_EQ(InternetOpenA("Savro", 0, nullptr, nullptr, 0), kNoHandle) << "only direct sessions";
  const HINTERNET session = InternetOpenA("Savro", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(session, kNoHandle);
  EXPECT_EQ(InternetConnectA(session, "127.0.0.1", 21, nullptr, nullptr, INTERNET_SERVICE_FTP,
                             INTERNET_FLAG_PASSIVE, 0),
            kNoHandle)
      << "active mode only";
  // Separates two kinds of bad address. A port that is a number but outside 1 to 65535, such as
  // 99999 or 0, has its own error; a port that is no number, or a bracket left open, makes the
  // whole address invalid.
  const struct {
    const char* address;
    DWORD error;
  } addresses[] = {{"modem:99999", ERROR_FTP_PORT_OUT_OF_RANGE},
                   {"modem:0", ERROR_FTP_PORT_OUT_OF_RANGE},
                   {"[::1]:70000", ERROR_FTP_PORT_OUT_OF_RANGE},
                   {"modem:abc", ERROR_INTERNET_INVALID_URL},
                   {"", ERROR_INTERNET_INVALID_URL},
                   {"[::1", ERROR_INTERNET_INVALID_URL}};
  for (const auto& a : addresses) {
    EXPECT_EQ(
        InternetConnectA(session, a.address, 21, nullptr, nullptr, INTERNET_SERVICE_FTP, 0, 0),
        kNoHandle);
    // The last error is read straight after the failed connect, before another call can replace
    // it.
    EXPECT_EQ(GetLastError(), a.error) << a.address;
  }
  // This address is well formed, so it passes the parsing that stopped the ones above and fails
  // only when the connection is tried, with a different error.
  EXPECT_EQ(InternetConnectA(session, ClosedAddress().c_str(), 21, nullptr, nullptr,
                             INTERNET_SERVICE_FTP, 0, 0),
            kNoHandle);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT) << "nothing listens there";
  // The session was opened directly here, without the helper that cleans up in other tests, so it
  // has to be closed by hand.
  InternetCloseHandle(session);
}

}  // namespace
