// The simulated modem as a server for clients other than ours: curl and Python's ftplib, which
// ask SIZE before they read, and the commands every FTP server is to accept (RFC 959) or
// refuse with the right code.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "platform/ftp/LineChannel.h"
#include "platform/ftp/NetSocket.h"

namespace {

// Plays a client of the simulated modem in three ways: raw control lines through RawControl, curl
// as a program, and Python's ftplib through a helper script. RawControl hands back the last line
// of a reply, while Curl and Ftplib run a program to its end and hand back what it printed. The
// tests lean on state kept in the modem and not in a connection: a finished read of "status:"
// moves the upload progress on by one step, and SIZE leaves it alone. The order of reads therefore
// decides which text is expected.
constexpr int kRunMs = 30000;

// A control connection spoken by hand, for the commands our own client never sends.
class RawControl {
 public:
  // The greeting is read here, or it would be taken for the answer to the first command. When the
  // address does not parse or the connect fails, greeted stays false and LoggedIn() returns false
  // without sending.
  explicit RawControl(const std::string& address) : channel(socket) {
    const std::size_t colon = address.rfind(':');
    plat::NetAddress at;
    if (!at.Parse(address.substr(0, colon).c_str(), std::stoi(address.substr(colon + 1))) ||
        !socket.Connect(at, kTestTimeoutMs)) {
      return;
    }
    greeted = Reply().rfind("220 ", 0) == 0;
  }
  bool LoggedIn() {
    return greeted && Command("USER rdx7310").rfind("331 ", 0) == 0 &&
           Command("PASS").rfind("230 ", 0) == 0;
  }
  // Sends one command; the last line of the reply, "" when none came in time.
  std::string Command(const std::string& line) {
    const std::string raw = line + "\r\n";
    if (!socket.SendAll(raw.data(), raw.size(), kTestTimeoutMs, nullptr)) return "";
    return Reply();
  }

 private:
  // Skips lines until one starts with a digit and has a space in fourth place: "220-hello" is
  // passed over, "220 ready" ends the reply. The deadline is set once for the whole reply, so a
  // long run of continuation lines cannot extend it.
  std::string Reply() {
    const std::int64_t deadline = plat::MonotonicMs() + kRunMs;
    for (;;) {
      const char* text = nullptr;
      std::size_t length = 0;
      if (channel.ReadLine(&text, &length, deadline) != plat::LineChannel::kLine) return "";
      const std::string line(text, length);
      if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ') {
        return line;
      }
    }
  }

  // Stands before channel, which is built on it: members are constructed in the order they are
  // declared.
  plat::NetSocket socket;
  plat::LineChannel channel;
  bool greeted = false;
};

// An empty reply gives an empty code, so a command that got no answer fails its comparison and
// does not throw.
std::string Code(const std::string& reply) { return reply.substr(0, 3); }

RunResult Curl(const std::string& address, const std::string& name) {
  // The colon after the user gives an empty password, so curl does not ask for one. With
  // --ftp-port the modem connects back to curl for the data, and -S keeps error messages although
  // -s silences the rest.
  return RunProgram({"/usr/bin/curl", "-s", "-S", "--max-time", "20", "-u",
                     "rdx7310:", "--ftp-port", "127.0.0.1", "ftp://" + address + "/" + name});
}

// ftplib's lines: name, size, bytes in hex (or "error" and the reply).
std::vector<std::vector<std::string>> Ftplib(const std::string& address,
                                             const std::vector<std::string>& names) {
  std::vector<std::string> argv = {
      "/usr/bin/python3", std::string(SAVRO_SOURCE_DIR) + "/tests/link/ftplib_client.py", address};
  argv.insert(argv.end(), names.begin(), names.end());
  const RunResult run = RunProgram(argv);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(run.out);
  std::string line;
  // An empty field at the end of a line is dropped, since getline finds nothing after the last
  // tab: such a row is one field shorter.
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // The mask matters where char is signed: 0xE1 shifted right is negative, and & 0xF cuts it
    // down to 0xE, giving "e1".
    out += digits[(c >> 4) & 0xF];
    out += digits[c & 0xF];
  }
  return out;
}

TEST(OtherClients, AcceptTheMinimumEveryServerOffersAndNameBadDataPorts) {
  Sim sim;
  RawControl control(sim.address);
  ASSERT_TRUE(control.LoggedIn());
  const struct {
    const char* command;
    const char* code;
  } cases[] = {
      {"MODE S", "200"},
      {"MODE s", "200"},
      {"MODE B", "504"},
      {"STRU F", "200"},
      {"STRU R", "504"},
      {"TYPE A N", "200"},
      {"TYPE A", "200"},
      {"TYPE I", "200"},
      {"TYPE E", "504"},
      {"EPRT |1|127.0.0.1|5000|", "200"},
      {"EPRT !1!127.0.0.1!5000!", "200"},
      {"EPRT |3|127.0.0.1|5000|", "522"},  // a network protocol it does not know
      {"EPRT |17|somewhere|1|", "522"},
      {"EPRT |1|127.0.0.1|", "501"},  // the form is wrong
      {"EPRT |1|127.0.0.1|99999|", "501"},
      {"EPRT |1|::1|5000|", "501"},
      {"EPRT |x|127.0.0.1|5000|", "501"},
      {"EPRT garbage", "501"},
      {"EPRT", "501"},
      {"PORT 127,0,0,1,300,1", "501"},
      {"SIZE savro:", "213"},
      {"SIZE status:", "213"},
      {"SIZE bulk:", "502"},  // nothing to read there
      {"SIZE nothing", "502"},
  };
  // All the commands share one login, so each refusal must also leave the conversation in step for
  // the next case.
  for (const auto& c : cases) {
    EXPECT_EQ(Code(control.Command(c.command)), c.code) << c.command;
  }
  EXPECT_EQ(control.Command("SIZE savro:"), "213 2050");
  EXPECT_EQ(control.Command("SIZE status:"), "213 6") << "the length of \"0 of 0\"";
}

TEST(OtherClients, SizeTellsTheNextReadingWithoutTakingItOrARefusal) {
  // Four steps over 1000 bytes move the progress by 250 for each status reading, and the first
  // reading is refused.
  Sim sim({"--refuse-status", "1", "--flash-steps", "4", "--frame-bytes", "3000"});
  {
    TestConnection upload(sim.address);
    ASSERT_TRUE(upload.Put("bulk:", std::string(1000, 'x')));
  }
  RawControl control(sim.address);
  ASSERT_TRUE(control.LoggedIn());
  // The length alone cannot show that the progress stood still, as 250, 500 and 750 of 1000 all
  // take 11 characters. The text read further down settles it.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(control.Command("SIZE status:"), "213 11") << "\"250 of 1000\", asked again";
  }
  EXPECT_EQ(control.Command("SIZE savro:"), "213 3000");
  TestConnection reader(sim.address);
  std::string text;
  EXPECT_FALSE(reader.Get("status:", &text, 1024)) << "the refusal is still to come";
  ASSERT_TRUE(reader.Get("status:", &text, 1024));
  EXPECT_EQ(text, "250 of 1000") << "SIZE did not move the progress";
  EXPECT_EQ(control.Command("SIZE status:"), "213 11") << "\"500 of 1000\" next";
}

TEST(OtherClients, CurlReadsStatusAsItReadsSavro) {
  Sim sim({"--refuse-status", "1"});
  const RunResult frame = Curl(sim.address, "savro:");
  ASSERT_EQ(frame.status, 0) << frame.err;
  EXPECT_EQ(frame.out.size(), 2050u);
  const RunResult refused = Curl(sim.address, "status:");
  EXPECT_NE(refused.status, 0) << "the modem's refusal reaches curl at RETR";
  EXPECT_EQ(refused.out, "");
  const RunResult status = Curl(sim.address, "status:");
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out, "0 of 0");

  {
    TestConnection upload(sim.address);
    ASSERT_TRUE(upload.Put("app:", std::string(5000, 'i')));
  }
  // Each curl run is a connection of its own, so the progress carries over from one to the next: a
  // fifth of the 5000 bytes at each reading.
  EXPECT_EQ(Curl(sim.address, "status:").out, "1000 of 5000");
  EXPECT_EQ(Curl(sim.address, "status:").out, "2000 of 5000");
}

TEST(OtherClients, PythonsFtplibReadsStatusAsItReadsSavro) {
  Sim sim({"--modulation", "16QAM"});
  {
    TestConnection upload(sim.address);
    ASSERT_TRUE(upload.Put("boot:", std::string(300, 'b')));
  }
  // Both status readings happen in one run, and their lengths differ: "60 of 300" has 9 characters
  // and "120 of 300" has 10. A size taken from the reading before would fail on the second.
  const auto rows = Ftplib(sim.address, {"savro:", "status:", "status:", "nothing"});
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][1], "2050");
  EXPECT_EQ(rows[0][2].size(), 2 * 2050u);
  // Two hex digits stand for a byte, so the offset 2 * 2048 skips the samples and leaves the two
  // trailer bytes.
  EXPECT_EQ(rows[0][2].substr(2 * 2048), "0005") << "the trailer: RDX-7310, 16QAM";
  EXPECT_EQ(rows[1][0], "status:");
  EXPECT_EQ(rows[1][1], "9");
  EXPECT_EQ(rows[1][2], Hex("60 of 300"));
  EXPECT_EQ(rows[2][1], "10");
  EXPECT_EQ(rows[2][2], Hex("120 of 300"));
  // A refused name still gets its row, and the script must still end with status 0, which Ftplib()
  // checks.
  EXPECT_EQ(rows[3][1], "error");
  EXPECT_EQ(rows[3][2].rfind("502 ", 0), 0u) << rows[3][2];
}

}  // namespace
