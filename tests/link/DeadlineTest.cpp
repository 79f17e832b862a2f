// The client's deadlines against a peer in memory on a clock of its own, so that seconds of
// the protocol pass at once: a whole connect and a whole read each end at their deadline
// whatever the server trickles, an upload is bounded by its progress and not its size, and
// the final reply after a read that ran out of time is not waited for again.
#include <gtest/gtest.h>

#include <string>

#include "ScriptedTransport.h"
#include "platform/LastError.h"
#include "platform/ftp/FtpConnection.h"

namespace {

// A connection over the scripted peer with the shipped time-outs (not the tests' short ones).
struct Peer {
  explicit Peer(const plat::FtpTimeouts& timeouts = plat::FtpTimeouts{})
      : connection(timeouts, transport, clock) {}

  // The login, all answered at once.
  bool LogIn() {
    for (const char* text : {"220 ready", "331 password", "230 in", "200 binary"}) {
      transport.Say(0, text);
    }
    return connection.Open("modem", 21, "rdx7310", "");
  }
  // PORT and the transfer command answered at once, the data connection made at once.
  bool Begin(bool reading) {
    transport.Say(clock.NowMs(), "200 port");
    transport.Say(clock.NowMs(), "150 opening");
    transport.ConnectBack(clock.NowMs());
    return connection.BeginTransfer(reading ? "savro:" : "app:", reading);
  }

  plat::ScriptedClock clock;
  ScriptedTransport transport{clock};
  plat::FtpConnection connection;
};

TEST(Deadline, TrickledFileEndsAtTheFetchDeadlineAndItsReplyIsNotAwaited) {
  Peer peer;
  ASSERT_TRUE(peer.LogIn());
  ASSERT_TRUE(peer.Begin(true));
  const std::int64_t start = peer.clock.NowMs();
  // One byte every four seconds: every single wait of five seconds is met.
  for (int k = 0; k < 2050; ++k) peer.transport.Data(start + 4000 * (k + 1), "x");
  peer.transport.Say(start + 4000 * 2051, "226 done");
  char frame[2050];
  std::size_t got = 0;
  EXPECT_FALSE(peer.connection.Read(frame, sizeof frame, &got));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_INTERNET_TIMEOUT);
  EXPECT_FALSE(peer.connection.EndTransfer());
  EXPECT_EQ(peer.clock.NowMs() - start, 5000) << "the fetch as a whole has five seconds";
  EXPECT_TRUE(peer.connection.IsBroken()) << "without its final reply it is out of step";
}

TEST(Deadline, StalledDataTakesOneFetchDeadlineNotTwoWaits) {
  Peer peer;
  ASSERT_TRUE(peer.LogIn());
  ASSERT_TRUE(peer.Begin(true));
  const std::int64_t start = peer.clock.NowMs();
  peer.transport.Say(start + 100000, "226 done");
  char frame[2050];
  std::size_t got = 0;
  EXPECT_FALSE(peer.connection.Read(frame, sizeof frame, &got));
  peer.connection.EndTransfer();
  EXPECT_EQ(peer.clock.NowMs() - start, 5000);
}

TEST(Deadline, PreliminaryGreetingsEndAtTheConnectDeadline) {
  Peer peer;
  for (int k = 0; k < 3; ++k) peer.transport.Say(4800 * k, "120 ready in a moment");
  peer.transport.Say(4800 * 3, "220 ready");
  EXPECT_FALSE(peer.connection.Open("modem", 21, "rdx7310", ""));
  EXPECT_EQ(peer.clock.NowMs(), 10000) << "connecting with the login has ten seconds";
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FTP_NO_GREETING);
}

TEST(Deadline, SlowButSteadyLoginIsTaken) {
  Peer peer;
  const char* replies[] = {"220 ready", "331 password", "230 in", "200 binary"};
  for (int k = 0; k < 4; ++k) peer.transport.Say(2000 * (k + 1), replies[k]);
  EXPECT_TRUE(peer.connection.Open("modem", 21, "rdx7310", ""));
  EXPECT_EQ(peer.clock.NowMs(), 8000);
}

TEST(Deadline, DeadlinesAreSettable) {
  plat::FtpTimeouts timeouts;
  timeouts.fetchMs = 800;
  timeouts.loginMs = 300;
  Peer slowLogin(timeouts);
  slowLogin.transport.Say(400, "220 ready");
  EXPECT_FALSE(slowLogin.connection.Open("modem", 21, "rdx7310", ""));
  EXPECT_EQ(slowLogin.clock.NowMs(), 300);

  Peer trickle(timeouts);
  ASSERT_TRUE(trickle.LogIn());
  ASSERT_TRUE(trickle.Begin(true));
  const std::int64_t start = trickle.clock.NowMs();
  for (int k = 0; k < 2050; ++k) trickle.transport.Data(start + 100 * (k + 1), "x");
  char frame[2050];
  std::size_t got = 0;
  EXPECT_FALSE(trickle.connection.Read(frame, sizeof frame, &got));
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(trickle.clock.NowMs() - start, 800);
}

TEST(Deadline, SlowUploadIsNotBoundedByItsSize) {
  Peer peer;
  ASSERT_TRUE(peer.LogIn());
  ASSERT_TRUE(peer.Begin(false));
  const std::int64_t start = peer.clock.NowMs();
  peer.transport.TakeUploadAt(20 * 1024);  // 64 KiB in 3.2 s; the image in 51 s
  const std::string image(1 << 20, 'i');
  peer.transport.Say(start + 60000, "226 stored");
  std::size_t taken = 0;
  EXPECT_TRUE(peer.connection.Write(image.data(), image.size(), &taken));
  EXPECT_EQ(taken, image.size());
  EXPECT_GT(peer.clock.NowMs() - start, 50000);
  EXPECT_TRUE(peer.connection.EndTransfer()) << "the final reply came within 30 s";
}

TEST(Deadline, StalledUploadFailsWhenTooLittleGoesOutInTenSeconds) {
  Peer peer;
  ASSERT_TRUE(peer.LogIn());
  ASSERT_TRUE(peer.Begin(false));
  const std::int64_t start = peer.clock.NowMs();
  peer.transport.TakeUploadAt(5 * 1024);  // 64 KiB would take 12.8 s
  const std::string image(1 << 20, 'i');
  std::size_t taken = 0;
  EXPECT_FALSE(peer.connection.Write(image.data(), image.size(), &taken));
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(peer.clock.NowMs() - start, 10000);
  EXPECT_EQ(taken, 50u * 1024);
}

TEST(Deadline, FinalReplyOfAnUploadHasThirtySecondsFromTheLastByte) {
  const struct {
    std::int64_t replyAfterMs;
    bool complete;
  } cases[] = {{29000, true}, {31000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replyAfterMs);
    Peer peer;
    ASSERT_TRUE(peer.LogIn());
    ASSERT_TRUE(peer.Begin(false));
    std::size_t taken = 0;
    ASSERT_TRUE(peer.connection.Write("image", 5, &taken));
    const std::int64_t lastByte = peer.clock.NowMs();
    peer.transport.Say(lastByte + c.replyAfterMs, "226 stored");
    EXPECT_EQ(peer.connection.EndTransfer(), c.complete);
    EXPECT_EQ(peer.clock.NowMs() - lastByte, c.complete ? c.replyAfterMs : 30000);
  }
}

// A server that falls silent at each step of the conversation, with the short waits the
// socket tests run with: the step's own wait ends it, at its end and not later, whatever the
// longer deadline of the whole operation would allow. The same silences against a real
// socket (FtpProtocol.*Faults, ScopeSession.ModemFaults) check the errors and that nothing
// is asked after the break; these check when.
TEST(Deadline, EachSilenceEndsAtTheEndOfItsOwnWait) {
  constexpr int kWaitMs = 1500;
  plat::FtpTimeouts waits;
  waits.connectMs = waits.replyMs = waits.acceptMs = waits.dataMs = kWaitMs;
  enum class Silent { kGreeting, kAfterUser, kAfterRetr, kNoDataConnection, kData };
  const struct {
    const char* name;
    Silent silent;
    DWORD error;
  } cases[] = {
      {"no greeting", Silent::kGreeting, plat::ERROR_FTP_NO_GREETING},
      {"silent after USER", Silent::kAfterUser, plat::ERROR_INTERNET_TIMEOUT},
      {"silent after RETR", Silent::kAfterRetr, plat::ERROR_INTERNET_TIMEOUT},
      {"no data connection", Silent::kNoDataConnection, plat::ERROR_FTP_NO_DATA_CONNECTION},
      {"stalled data", Silent::kData, plat::ERROR_INTERNET_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(waits);
    if (c.silent == Silent::kGreeting || c.silent == Silent::kAfterUser) {
      if (c.silent == Silent::kAfterUser) peer.transport.Say(0, "220 ready");
      EXPECT_FALSE(peer.connection.Open("modem", 21, "rdx7310", ""));
      EXPECT_EQ(plat::GetLastError(), c.error);
      EXPECT_EQ(peer.clock.NowMs(), kWaitMs);
      continue;
    }
    ASSERT_TRUE(peer.LogIn());
    const std::int64_t start = peer.clock.NowMs();
    peer.transport.Say(start, "200 port");
    if (c.silent != Silent::kAfterRetr) peer.transport.Say(start, "150 opening");
    if (c.silent == Silent::kData) {
      peer.transport.ConnectBack(start);
      ASSERT_TRUE(peer.connection.BeginTransfer("savro:", true));
      char frame[2050];
      std::size_t got = 0;
      EXPECT_FALSE(peer.connection.Read(frame, sizeof frame, &got));
    } else {
      EXPECT_FALSE(peer.connection.BeginTransfer("savro:", true));
    }
    EXPECT_EQ(plat::GetLastError(), c.error);
    EXPECT_EQ(peer.clock.NowMs() - start, kWaitMs);
  }
}

}  // namespace
