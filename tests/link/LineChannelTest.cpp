// The line channel over a connected socket pair, the peer that fuzzing and these tests use in
// place of a network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftp/LineChannel.h"
#include "platform/ftp/NetSocket.h"

using plat::LineChannel;
using plat::NetSocket;

namespace {

constexpr int kWaitMs = 5000;

TEST(LineChannel, TakesTheLinesAPeerSendsAndSeesItsEnd) {
  NetSocket ours;
  NetSocket peer;
  ASSERT_TRUE(NetSocket::Pair(&ours, &peer));
  const std::string sent = "220-one\r\ntwo\n\r\n220 three\r\npartial";
  ASSERT_TRUE(peer.SendAll(sent.data(), sent.size(), kWaitMs, nullptr));
  peer.ShutdownWrite();

  LineChannel channel(ours);
  std::vector<std::string> lines;
  const char* line = nullptr;
  std::size_t length = 0;
  LineChannel::Result result;
  while ((result = channel.ReadLine(&line, &length, plat::MonotonicMs() + kWaitMs)) ==
         LineChannel::kLine) {
    lines.emplace_back(line, length);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"220-one", "two", "", "220 three"}));
  EXPECT_EQ(result, LineChannel::kClosed);  // "partial" never ended

  // The other way: a line goes out with CR LF; one with a break of its own does not go.
  ASSERT_TRUE(channel.SendLine("USER rdx7310", kWaitMs));
  EXPECT_FALSE(channel.SendLine("RETR x\r\nDELE y", kWaitMs));
  char got[64];
  const long n = peer.Receive(got, sizeof got, kWaitMs);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "USER rdx7310\r\n");
}

}  // namespace
