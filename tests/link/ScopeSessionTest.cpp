// The scope's Connect, Disconnect and FetchFrame against the simulated modem: the states and
// edge cases of the session, and every fault the modem can show.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "platform/LastError.h"

namespace {

// The deadline of a kind a handle has in force.
DWORD DeadlineOf(HINTERNET handle, DWORD option) {
  DWORD value = 0;
  DWORD length = sizeof value;
  return InternetQueryOptionA(handle, option, &value, &length) ? value : 0;
}

void FillSamples(CScope& scope, double value, int count) {
  for (int k = 0; k < count; ++k) {
    scope.iSamples.Add(value);
    scope.qSamples.Add(value);
  }
}

struct ScopeAt {
  explicit ScopeAt(const std::string& address) : scope(nullptr) { scope.address = address.c_str(); }
  CScope scope;
};

TEST(ScopeSession, ConnectFetchAndDisconnectFollowTheStates) {
  Sim sim({"--model", "PTV-Mz", "--modulation", "16QAM", "--snr", "22"});
  ASSERT_FALSE(sim.address.empty());
  ScopeAt at(sim.address);
  CScope& scope = at.scope;
  ASSERT_NE(scope.hSession, kNoHandle);
  EXPECT_EQ(scope.connected, 0);
  EXPECT_EQ(scope.hConnection, kNoHandle);

  FillSamples(scope, 9.0, 3);
  EXPECT_EQ(scope.FetchFrame(), 0) << "not connected yet";
  EXPECT_EQ(scope.iSamples.GetCount(), 3) << "a fetch while not connected keeps the samples";

  ASSERT_EQ(scope.Connect(), 1);
  EXPECT_EQ(scope.connected, 1);
  EXPECT_EQ(scope.iSamples.GetCount(), 0) << "connecting empties the arrays";
  ASSERT_EQ(scope.FetchFrame(), 1);
  EXPECT_EQ(scope.iSamples.GetCount(), kFramePairs);
  EXPECT_EQ(scope.qSamples.GetCount(), kFramePairs);
  EXPECT_EQ(scope.formatCode, 1 * 256 + 5);
  EXPECT_NEAR(scope.evmDb, 22.0, 1.0);

  // Connecting again while connected changes nothing.
  const HINTERNET connection = scope.hConnection;
  scope.xMin = 5.0;
  EXPECT_EQ(scope.Connect(), 1);
  EXPECT_EQ(scope.hConnection, connection);
  EXPECT_EQ(scope.xMin, 5.0);
  EXPECT_EQ(scope.iSamples.GetCount(), kFramePairs);

  for (int k = 0; k < 3; ++k) EXPECT_EQ(scope.FetchFrame(), 1) << "the connection stays open";
  const double lastI = scope.iSamples.At(0);
  scope.Disconnect();
  EXPECT_FALSE(InternetCloseHandle(connection)) << "the connection was closed";
  EXPECT_EQ(scope.hConnection, kNoHandle);
  EXPECT_EQ(scope.connected, 0);
  scope.Disconnect();
  EXPECT_EQ(scope.hConnection, kNoHandle);
  EXPECT_EQ(scope.connected, 0);
  EXPECT_EQ(scope.iSamples.GetCount(), kFramePairs) << "the last frame stays for printing";
  EXPECT_EQ(scope.iSamples.At(0), lastI);
  EXPECT_EQ(scope.FetchFrame(), 0);
  EXPECT_EQ(scope.iSamples.GetCount(), kFramePairs);
}

// A modem that trickles its frame, one byte in time for every single wait, and one that
// never greets: the settings' deadlines end the whole call, well before the waits would.
// The scope's session and its connection carry the settings' deadlines; that a connection's
// deadlines end a whole fetch and a whole connect when they say is checked on a scripted
// clock (Deadline.DeadlinesAreSettable); here it is the deadline, not a wait or the frame's
// end, that ends each call, and not before its time.
TEST(ScopeSession, SettingsBoundAWholeFetchAndAWholeConnect) {
  using Clock = std::chrono::steady_clock;
  const auto elapsed = [](Clock::time_point start) { return Clock::now() - start; };
  WriteDwordSetting("FetchTimeoutMs", 600);
  WriteDwordSetting("ConnectTimeoutMs", 500);
  Sim trickling({"--trickle-ms", "100"});
  Sim silent({"--stall-greeting"});
  ASSERT_FALSE(trickling.address.empty() || silent.address.empty());
  {
    ScopeAt at(trickling.address);
    EXPECT_EQ(DeadlineOf(at.scope.hSession, INTERNET_OPTION_FETCH_DEADLINE_MS), 600u);
    EXPECT_EQ(DeadlineOf(at.scope.hSession, INTERNET_OPTION_LOGIN_DEADLINE_MS), 500u);
    ASSERT_EQ(at.scope.Connect(), 1);
    EXPECT_EQ(DeadlineOf(at.scope.hConnection, INTERNET_OPTION_FETCH_DEADLINE_MS), 600u);
    EXPECT_EQ(DeadlineOf(at.scope.hConnection, INTERNET_OPTION_LOGIN_DEADLINE_MS), 500u);
    const auto start = Clock::now();
    EXPECT_EQ(at.scope.FetchFrame(), 0);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);  // a frame 205 s long cut short
    EXPECT_GE(elapsed(start), std::chrono::milliseconds(550));
  }
  {
    ScopeAt at(silent.address);
    const auto start = Clock::now();
    EXPECT_EQ(at.scope.Connect(), 0);
    EXPECT_EQ(GetLastError(), ERROR_FTP_NO_GREETING);
    EXPECT_GE(elapsed(start), std::chrono::milliseconds(450));
  }
  RemoveSettings();
  ScopeAt defaults(trickling.address);
  const plat::FtpTimeouts process = plat::GetFtpTimeouts();
  EXPECT_EQ(DeadlineOf(defaults.scope.hSession, INTERNET_OPTION_FETCH_DEADLINE_MS),
            static_cast<DWORD>(process.fetchMs));
  EXPECT_EQ(DeadlineOf(defaults.scope.hSession, INTERNET_OPTION_LOGIN_DEADLINE_MS),
            static_cast<DWORD>(process.loginMs));
}

TEST(ScopeSession, FailedConnectStillResetsAxesAndArrays) {
  ScopeAt at(ClosedAddress());
  CScope& scope = at.scope;
  scope.xMin = 7.0;
  scope.xMax = 3.0;
  FillSamples(scope, 1.0, 10);
  EXPECT_EQ(scope.Connect(), 0);
  EXPECT_EQ(scope.xMin, 0.0);
  EXPECT_EQ(scope.xMax, scope.xFullScale);
  EXPECT_EQ(scope.iSamples.GetCount(), 0);
  EXPECT_EQ(scope.qSamples.GetCount(), 0);
  EXPECT_EQ(scope.hConnection, kNoHandle);
  EXPECT_EQ(scope.connected, 0);
}

TEST(ScopeSession, ShortFormFramesReadAsQpskOfTheFirstModel) {
  Sim sim({"--short", "--model", "2", "--modulation", "4"});
  ScopeAt at(sim.address);
  ASSERT_EQ(at.scope.Connect(), 1);
  ASSERT_EQ(at.scope.FetchFrame(), 1);
  EXPECT_EQ(at.scope.formatCode, 2);
  EXPECT_EQ(at.scope.iSamples.GetCount(), kFramePairs);
}

TEST(ScopeSession, ATooShortFrameFailsTheFetchButNotTheConnection) {
  Sim sim({"--frame-bytes", "2047"});
  ScopeAt at(sim.address);
  CScope& scope = at.scope;
  ASSERT_EQ(scope.Connect(), 1);
  for (int k = 0; k < 2; ++k) {
    FillSamples(scope, 4.0, 2);
    EXPECT_EQ(scope.FetchFrame(), 0);
    EXPECT_EQ(scope.iSamples.GetCount(), 0) << "emptied before the modem is asked";
    EXPECT_EQ(scope.qSamples.GetCount(), 0);
    EXPECT_EQ(scope.connected, 1);
  }
  // The connection still carries files.
  const HINTERNET file =
      FtpOpenFileA(scope.hConnection, "status:", GENERIC_READ, kModemFileFlags, 0);
  ASSERT_NE(file, kNoHandle);
  char text[64] = {};
  DWORD got = 0;
  EXPECT_TRUE(InternetReadFile(file, text, sizeof text - 1, &got));
  InternetCloseHandle(file);
  EXPECT_STREQ(text, "0 of 0");
}

struct ModemFault {
  const char* name;
  std::vector<std::string> options;
  int goodFrames;  // frames fetched before the failing one; -1: Connect itself fails
};

void PrintTo(const ModemFault& c, std::ostream* out) { *out << c.name; }

class ModemFaults : public ::testing::TestWithParam<ModemFault> {};

// The failing call returns 0, leaves the arrays empty, and no later call waits or crashes.
// When the silent faults end is Deadline.EachSilenceEndsAtTheEndOfItsOwnWait's to check, on a
// scripted clock; bench/link_timing.sh measures how long each fault holds the caller.
TEST_P(ModemFaults, FailCleanly) {
  const ModemFault& fault = GetParam();
  Sim sim(fault.options);
  ASSERT_FALSE(sim.address.empty());
  ScopeAt at(sim.address);
  CScope& scope = at.scope;
  if (fault.goodFrames < 0) {
    EXPECT_EQ(scope.Connect(), 0);
    return;
  }
  ASSERT_EQ(scope.Connect(), 1);
  for (int k = 0; k < fault.goodFrames; ++k) ASSERT_EQ(scope.FetchFrame(), 1) << k;
  EXPECT_EQ(scope.FetchFrame(), 0);
  EXPECT_EQ(scope.iSamples.GetCount(), 0);
  EXPECT_EQ(scope.connected, 1) << "a fetch never closes the connection";
  EXPECT_EQ(scope.FetchFrame(), 0);
  scope.Disconnect();
  EXPECT_EQ(scope.iSamples.GetCount(), 0) << "a failed fetch before Disconnect leaves none";
  EXPECT_EQ(scope.connected, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModemFaults,
    ::testing::Values(ModemFault{"stallAfterFrames", {"--stall-after", "2"}, 2},
                      ModemFault{"sessionEndsMidFrame", {"--drop-after", "1"}, 1},
                      ModemFault{"service421", {"--bad-reply", "421", "--bad-reply-after", "1"}, 1},
                      ModemFault{"overLongReplyLine", {"--bad-reply", "long"}, 0},
                      ModemFault{"malformedReply", {"--bad-reply", "malformed"}, 0},
                      ModemFault{"endlessReply", {"--bad-reply", "endless"}, 0},
                      ModemFault{"dataFromAnotherAddress", {"--data-from", "127.0.0.2"}, 0},
                      ModemFault{"silentGreeting", {"--stall-greeting"}, -1},
                      ModemFault{"noMoreSessions", {"--sessions", "0"}, -1}),
    [](const ::testing::TestParamInfo<ModemFault>& info) { return std::string(info.param.name); });

TEST(ScopeSession, RefusedLoginAndRefusedConnectionGiveNoConnection) {
  Sim sim;
  WriteSetting("FtpUser", "someone");
  ScopeAt refusedLogin(sim.address);
  EXPECT_EQ(refusedLogin.scope.Connect(), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_LOGIN_FAILURE);
  RemoveSettings();
  EXPECT_EQ(refusedLogin.scope.Connect(), 1) << "the built-in login again";

  ScopeAt nobody(ClosedAddress());
  EXPECT_EQ(nobody.scope.Connect(), 0);
  EXPECT_EQ(nobody.scope.hConnection, kNoHandle);
}

TEST(ScopeSession, AModemThatGoesAwayLosesTheFetch) {
  Sim sim;
  ScopeAt at(sim.address);
  ASSERT_EQ(at.scope.Connect(), 1);
  ASSERT_EQ(at.scope.FetchFrame(), 1);
  sim.process->Stop();
  EXPECT_EQ(at.scope.FetchFrame(), 0);
  EXPECT_EQ(at.scope.iSamples.GetCount(), 0);
}

}  // namespace
