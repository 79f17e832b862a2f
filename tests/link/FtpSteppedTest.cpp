// The client as a machine stepped by a driver that never lets it wait: against a scripted
// peer on a clock of its own, each conversation ends as the blocking call ends it (result,
// last-error value, moment), while every step before says what it waits for and until when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedTransport.h"
#include "platform/LastError.h"
#include "platform/ftp/FtpConnection.h"

namespace {

using plat::FtpConnection;

struct Line {
  std::int64_t atMs;
  const char* text;
};

struct Outcome {
  bool ok;
  DWORD error;
  std::int64_t endMs;
  std::vector<std::string> heard;
};

struct Peer {
  explicit Peer(const std::vector<Line>& script) {
    for (const Line& line : script) transport.Say(line.atMs, line.text);
  }
  plat::ScriptedClock clock;
  ScriptedTransport transport{clock};
  FtpConnection connection{plat::FtpTimeouts{}, transport, clock};
};

Outcome Blocking(const std::vector<Line>& script) {
  Peer peer(script);
  const bool ok = peer.connection.Open("modem", 21, "rdx7310", "");
  return {ok, ok ? 0 : plat::GetLastError(), peer.clock.NowMs(), peer.transport.heard};
}

// Steps of 10 ms: each Advance may not wait at all; between them the clock moves on.
Outcome Stepped(const std::vector<Line>& script, int* steps) {
  Peer peer(script);
  peer.connection.StartOpen("modem", 21, "rdx7310", "");
  FtpConnection::Progress progress = peer.connection.Advance(peer.clock.NowMs());
  for (*steps = 0; progress == FtpConnection::kPending && *steps < 100000; ++*steps) {
    FtpConnection::WaitFd fds[2];
    std::int64_t until = 0;
    EXPECT_GE(peer.connection.Waiting(fds, &until), 1);
    EXPECT_GE(until, peer.clock.NowMs()) << "a wait that has already ended";
    EXPECT_LE(until, 10000) << "past the login's deadline";
    peer.clock.Advance(10);
    progress = peer.connection.Advance(peer.clock.NowMs());
  }
  const bool ok = progress == FtpConnection::kDone;
  return {ok, ok ? 0 : plat::GetLastError(), peer.clock.NowMs(), peer.transport.heard};
}

TEST(FtpStepped, EachLoginEndsAsTheBlockingCallEndsIt) {
  const struct {
    const char* name;
    std::vector<Line> script;
  } cases[] = {
      {"at once", {{0, "220 ready"}, {0, "331 pass"}, {0, "230 in"}, {0, "200 binary"}}},
      {"slow replies",
       {{700, "220 ready"}, {1400, "331 pass"}, {2100, "230 in"}, {2800, "200 binary"}}},
      {"multi-line greeting over time",
       {{100, "220-first"},
        {900, " more"},
        {1700, "220 ready"},
        {1800, "230 in"},
        {1900, "200 binary"}}},
      {"three 120s then ready",
       {{1000, "120 wait"},
        {2000, "120 wait"},
        {3000, "120 wait"},
        {4000, "220 ready"},
        {4100, "230 in"},
        {4200, "200 binary"}}},
      {"four 120s", {{100, "120 a"}, {200, "120 b"}, {300, "120 c"}, {400, "120 d"}}},
      {"silence", {}},
      {"greeting past the reply wait", {{6000, "220 late"}}},
      {"login refused", {{0, "220 ready"}, {50, "331 pass"}, {100, "530 no"}}},
      {"421 at the user", {{0, "220 ready"}, {50, "421 bye"}}},
      {"type refused", {{0, "220 ready"}, {0, "230 in"}, {300, "504 no type"}}},
      {"trickled past the login deadline",
       {{4000, "220 ready"}, {8000, "331 pass"}, {12000, "230 in"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome blocking = Blocking(c.script);
    int steps = 0;
    const Outcome stepped = Stepped(c.script, &steps);
    EXPECT_EQ(stepped.ok, blocking.ok);
    EXPECT_EQ(stepped.error, blocking.error);
    EXPECT_EQ(stepped.heard, blocking.heard);
    // The stepped driver sees each moment up to one step late.
    EXPECT_GE(stepped.endMs, blocking.endMs);
    EXPECT_LE(stepped.endMs, blocking.endMs + 10);
    if (blocking.endMs > 20) {
      EXPECT_GT(steps, 1) << "the stepped run waited inside a step";
    }
  }
}

TEST(FtpStepped, AFetchWaitsOnItsStreamsUntilEachDeadlineAndEndsAtTheWholeFetchsOwn) {
  Peer peer({{0, "220 ready"}, {0, "230 in"}, {0, "200 binary"}});
  ASSERT_TRUE(peer.connection.Open("modem", 21, "rdx7310", ""));
  EXPECT_EQ(peer.connection.CurrentState(), FtpConnection::State::kIdle);
  FtpConnection::WaitFd fds[2];
  std::int64_t until = 0;
  EXPECT_EQ(peer.connection.Waiting(fds, &until), 0) << "an idle connection waits on nothing";
  EXPECT_EQ(until, FtpConnection::kNoDeadline);

  const std::int64_t start = peer.clock.NowMs();
  peer.transport.Say(start + 300, "200 port");
  peer.transport.Say(start + 600, "150 opening");
  peer.transport.ConnectBack(start + 900);
  // The data trickles: one byte a second, so the whole fetch's 5 s end it.
  for (int k = 1; k <= 2050; ++k) peer.transport.Data(start + 900 + 1000 * k, "x");

  peer.connection.StartTransfer("savro:", true);
  const std::vector<std::pair<std::int64_t, FtpConnection::State>> moments = {
      {start + 100, FtpConnection::State::kPort},
      {start + 300, FtpConnection::State::kTransferCommand},
      {start + 600, FtpConnection::State::kAccept},
  };
  for (const auto& [at, state] : moments) {
    peer.clock.AdvanceTo(at);
    EXPECT_EQ(peer.connection.Advance(at), FtpConnection::kPending);
    EXPECT_EQ(peer.connection.CurrentState(), state);
  }
  // Waiting for the data connection: until the accept wait ends (5 s, within the fetch's).
  EXPECT_EQ(peer.connection.Waiting(fds, &until), 2);
  EXPECT_EQ(until, start + 5000);
  peer.clock.AdvanceTo(start + 900);
  EXPECT_EQ(peer.connection.Advance(peer.clock.NowMs()), FtpConnection::kDone);
  EXPECT_EQ(peer.connection.CurrentState(), FtpConnection::State::kTransfer);

  unsigned char frame[2050];
  peer.connection.StartRead(frame, sizeof frame);
  for (std::int64_t t = start + 1000; t < start + 5000; t += 100) {
    peer.clock.AdvanceTo(t);
    ASSERT_EQ(peer.connection.Advance(t), FtpConnection::kPending) << "at " << t - start;
    peer.connection.Waiting(fds, &until);
    EXPECT_LE(until, start + 5000) << "a data wait past the whole fetch's deadline";
  }
  peer.clock.AdvanceTo(start + 5000);
  EXPECT_EQ(peer.connection.Advance(peer.clock.NowMs()), FtpConnection::kFailed);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(peer.connection.Transferred(), 4u);

  // Its final reply is not waited for: the connection is given up at once.
  peer.connection.StartEnd();
  EXPECT_EQ(peer.connection.Advance(peer.clock.NowMs()), FtpConnection::kFailed);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(peer.connection.CurrentState(), FtpConnection::State::kBroken);
}

}  // namespace
