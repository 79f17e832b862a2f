// The modem's replies as the reference FTP clients read them: a NUL byte in a reply line is a
// protocol error wherever it stands in the line (in its text, in a line of a multi-line
// reply, in the part of a long line that is read past), and a read's final reply that comes
// before its data connection still lets that connection deliver the file within the wait
// for it. On a peer in memory with a scripted clock, and over sockets as the window reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "ScriptedFtpServer.h"
#include "ScriptedTransport.h"
#include "platform/LastError.h"
#include "platform/ftp/FtpConnection.h"

namespace {

using plat::FtpConnection;
using S = ScriptedFtpServer;

std::string Nul(const char* before, const char* after) {
  return std::string(before) + std::string(1, '\0') + after;
}

std::string Frame() {
  std::string bytes(2050, '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 7 + 3) & 0xFF);
  return bytes;
}

struct Peer {
  Peer() : connection(plat::FtpTimeouts{}, transport, clock) {}
  bool LogIn() {
    for (const char* text : {"220 ready", "331 password", "230 in", "200 binary"}) {
      transport.Say(0, text);
    }
    return connection.Open("modem", 21, "rdx7310", "");
  }
  // PORT and the transfer command answered now, and the final reply 10 ms later, before
  // any data connection; returns now.
  std::int64_t AnswerWithFinalReplyFirst(const char* final = "226 done") {
    const std::int64_t now = clock.NowMs();
    transport.Say(now, "200 port");
    transport.Say(now, "150 opening");
    transport.Say(now + 10, final);
    return now;
  }
  plat::ScriptedClock clock;
  ScriptedTransport transport{clock};
  FtpConnection connection;
};

TEST(ReplyReading, ANulByteInAReplyLineBreaksTheConversation) {
  const std::string longText(600, 'x');
  const struct {
    const char* name;
    std::vector<std::string> greeting;
    bool taken;
  } cases[] = {
      {"plain", {"220 ready"}, true},
      {"in the text", {Nul("220 ready", "junk")}, false},
      {"at the end", {Nul("220 ready", "")}, false},
      {"in a continuation", {"220-hello", Nul(" a", "b"), "220 ready"}, false},
      {"in the closing line", {"220-hello", Nul("220 re", "ady")}, false},
      {"a long line read past", {"220 " + longText}, true},
      {"in the text kept of a long line", {Nul("220 a", "") + longText}, false},
      {"in the part of a long line read past", {"220 " + longText + Nul("", "tail")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    for (const std::string& line : c.greeting) peer.transport.Say(0, line);
    for (const char* text : {"331 password", "230 in", "200 binary"}) peer.transport.Say(0, text);
    EXPECT_EQ(peer.connection.Open("modem", 21, "rdx7310", ""), c.taken);
    if (!c.taken) {
      EXPECT_EQ(plat::GetLastError(), plat::ERROR_FTP_DROPPED);
      EXPECT_TRUE(peer.connection.IsBroken());
      EXPECT_EQ(peer.transport.heard.size(), 0u) << "nothing is sent after such a greeting";
    }
  }

  // The same in the middle of a fetch: the 150 of the read.
  Peer peer;
  ASSERT_TRUE(peer.LogIn());
  peer.transport.Say(peer.clock.NowMs(), "200 port");
  peer.transport.Say(peer.clock.NowMs(), Nul("150 opening", " savro:"));
  peer.transport.ConnectBack(peer.clock.NowMs());
  EXPECT_FALSE(peer.connection.BeginTransfer("savro:", true));
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FTP_DROPPED);
  EXPECT_TRUE(peer.connection.IsBroken());
}

// PORT and RETR one after the other or together: either way the 226 may come first.
TEST(ReplyReading, AFinalReplyBeforeTheDataConnectionStillDeliversTheFile) {
  const std::string frame = Frame();
  for (const bool pipelined : {false, true}) {
    SCOPED_TRACE(pipelined ? "pipelined" : "one after the other");
    Peer peer;
    ASSERT_TRUE(peer.LogIn());
    const std::int64_t start = peer.AnswerWithFinalReplyFirst();
    peer.transport.ConnectBack(start + 300);
    peer.transport.Data(start + 320, frame);
    peer.transport.EndData(start + 330);
    peer.connection.StartTransfer("savro:", true, pipelined);
    ASSERT_EQ(peer.connection.Advance(FtpConnection::kNoDeadline), FtpConnection::kDone)
        << plat::GetLastError();
    EXPECT_EQ(peer.clock.NowMs() - start, 300);
    char got[2051];
    std::size_t delivered = 0;
    ASSERT_TRUE(peer.connection.Read(got, sizeof got, &delivered));
    EXPECT_EQ(std::string(got, delivered), frame);
    EXPECT_TRUE(peer.connection.EndTransfer()) << "the 226 was the transfer's";
    EXPECT_FALSE(peer.connection.IsBroken());

    // In step: the next read goes as ever.
    const std::int64_t next = peer.clock.NowMs();
    peer.transport.Say(next, "200 port");
    peer.transport.Say(next, "150 opening");
    peer.transport.ConnectBack(next);
    peer.transport.Data(next, frame);
    peer.transport.EndData(next);
    peer.transport.Say(next + 5, "226 done");
    ASSERT_TRUE(peer.connection.BeginTransfer("savro:", true));
    ASSERT_TRUE(peer.connection.Read(got, sizeof got, &delivered));
    EXPECT_EQ(delivered, frame.size());
    EXPECT_TRUE(peer.connection.EndTransfer());
  }
}

TEST(ReplyReading, AnEarlyFinalReplyWaitsForTheDataConnectionNoLongerThanTheAcceptWait) {
  // Nothing connects: the read fails when the wait for the data connection ends (5 s).
  Peer silent;
  ASSERT_TRUE(silent.LogIn());
  const std::int64_t start = silent.AnswerWithFinalReplyFirst();
  EXPECT_FALSE(silent.connection.BeginTransfer("savro:", true));
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FTP_NO_DATA_CONNECTION);
  EXPECT_EQ(silent.clock.NowMs() - start, 5000);

  // A second reply after the final one is out of step.
  Peer talkative;
  ASSERT_TRUE(talkative.LogIn());
  const std::int64_t begun = talkative.AnswerWithFinalReplyFirst();
  talkative.transport.Say(begun + 20, "226 done again");
  talkative.transport.ConnectBack(begun + 300);
  EXPECT_FALSE(talkative.connection.BeginTransfer("savro:", true));
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FTP_DROPPED);
  EXPECT_TRUE(talkative.connection.IsBroken());

  // An upload's 226 before its data connection tells of a transfer that never was.
  Peer upload;
  ASSERT_TRUE(upload.LogIn());
  upload.transport.ConnectBack(upload.AnswerWithFinalReplyFirst("226 stored") + 300);
  EXPECT_FALSE(upload.connection.BeginTransfer("app:", false));
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FTP_NO_DATA_CONNECTION);
}

// Over sockets, as the window reads a frame: the server says 226 and connects afterwards.
TEST(ReplyReading, TheWindowsReadTakesAFrameWhoseFinalReplyCameFirst) {
  const std::string frame = Frame();
  std::vector<S::Step> script = S::Login();
  for (const S::Step& step : {S::Hear(), S::Say("200 port ok"), S::Hear(), S::Say("150 opening"),
                              S::Say("226 done"), S::SendData(frame)}) {
    script.push_back(step);
  }
  ScriptedFtpServer server(script);
  ASSERT_TRUE(server.Listening());
  std::string got;
  {
    TestConnection client(server.Address());
    ASSERT_NE(client.handle, kNoHandle);
    ASSERT_TRUE(client.Get("savro:", &got)) << plat::GetLastError();
  }
  EXPECT_TRUE(got == frame) << got.size() << " bytes";
  const std::vector<std::string> heard = server.Commands();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), "QUIT") << "the conversation was in step to its end";
}

}  // namespace
