// PORT and the transfer command sent together, before the 200: the simulated modem answers
// 200 then 150, pyftpdlib 150 then 200, and the client takes the file from either; against a
// scripted peer, every pair of replies ends as it must (the data, a refusal in step, or a
// conversation given up).
#include <gtest/gtest.h>

#include <string>

#include "LinkTestSupport.h"
#include "ScriptedTransport.h"
#include "platform/LastError.h"
#include "platform/ftp/FtpConnection.h"

namespace {

using plat::FtpConnection;

// A pipelined read of one file over the network, each step driven without waiting.
bool PipelinedFetch(const std::string& address, const char* name, std::string* bytes) {
  FtpConnection connection;
  if (!connection.Open(address.c_str(), 21, "rdx7310", "")) return false;
  const auto drive = [&] {
    FtpConnection::Progress p = connection.Advance(plat::MonotonicMs());
    for (int k = 0; p == FtpConnection::kPending && k < 100000; ++k) {
      FtpConnection::WaitFd fds[2];
      std::int64_t until = 0;
      connection.Waiting(fds, &until);
      p = connection.Advance(plat::MonotonicMs());
    }
    return p == FtpConnection::kDone;
  };
  connection.StartTransfer(name, true, true);
  if (!drive()) return false;
  char buffer[4096];
  connection.StartRead(buffer, sizeof buffer);
  if (!drive()) return false;
  bytes->assign(buffer, connection.Transferred());
  connection.StartEnd();
  const bool ended = drive();
  connection.Quit();
  return ended;
}

TEST(PipelinedTransfer, TheSimulatedModemAndPyftpdlibBothTakeIt) {
  Sim sim;
  ASSERT_FALSE(sim.address.empty());
  std::string frame;
  ASSERT_TRUE(PipelinedFetch(sim.address, "savro:", &frame)) << plat::GetLastError();
  EXPECT_EQ(frame.size(), 2050u);

  const std::string folder = MakeTempDir("savro-pipelined");
  const std::string content(2050, 'q');
  WriteFile(folder + "/savro:", content);
  Pyftpd ftpd({folder});
  ASSERT_EQ(ftpd.addresses.size(), 1u);
  std::string got;
  ASSERT_TRUE(PipelinedFetch(ftpd.addresses[0], "savro:", &got)) << plat::GetLastError();
  EXPECT_EQ(got, content);
}

TEST(PipelinedTransfer, EachPairOfRepliesEndsTheBeginningAsItMust) {
  const struct {
    const char* first;
    const char* second;
    bool begun;
    DWORD error;
    bool broken;
  } cases[] = {
      {"200 port", "150 opening", true, 0, false},
      {"150 opening", "200 port", true, 0, false},
      {"200 port", "550 no such file", false, plat::ERROR_INTERNET_EXTENDED_ERROR, false},
      {"501 bad port", "425 use PORT first", false, plat::ERROR_INTERNET_EXTENDED_ERROR, false},
      {"150 opening", "501 bad port", false, plat::ERROR_FTP_DROPPED, true},
      {"200 port", "200 again", false, plat::ERROR_FTP_DROPPED, true},
      {"200 port", "331 what", false, plat::ERROR_FTP_DROPPED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    plat::ScriptedClock clock;
    ScriptedTransport transport(clock);
    FtpConnection connection(plat::FtpTimeouts{}, transport, clock);
    for (const char* text : {"220 ready", "230 in", "200 binary"}) transport.Say(0, text);
    ASSERT_TRUE(connection.Open("modem", 21, "rdx7310", ""));
    transport.Say(200, c.first);
    transport.Say(210, c.second);
    transport.ConnectBack(300);
    connection.StartTransfer("savro:", true, true);
    EXPECT_EQ(connection.Advance(0), FtpConnection::kPending);
    // Both commands went out before any reply came.
    ASSERT_EQ(transport.heard.size(), 4u);  // USER, TYPE I, then these two
    EXPECT_EQ(transport.heard[2].rfind("PORT ", 0), 0u);
    EXPECT_EQ(transport.heard[3], "RETR savro:");
    const bool begun = connection.Advance(FtpConnection::kNoDeadline) == FtpConnection::kDone;
    EXPECT_EQ(begun, c.begun);
    if (!c.begun) {
      EXPECT_EQ(plat::GetLastError(), c.error);
    }
    EXPECT_EQ(connection.IsBroken(), c.broken);
    EXPECT_EQ(connection.HasTransfer(), c.begun);
  }
}

}  // namespace
