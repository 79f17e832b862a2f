// Real programs on the modem link: curl reading frames from the simulated modem in active
// mode (checked with savro-evm), and savro-monitor, the headless twin of real-time update.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "SavroVersion.h"
#include "ScriptedFtpServer.h"
#include "monitor/TimeText.h"

namespace {

// Bounds each wait for a child's next line or for its end, so that a program that hangs fails its
// test instead of blocking the run.
constexpr int kRunMs = 30000;
using S = ScriptedFtpServer;

// A separator at the very end adds no empty part, so "a\nb\n" gives two lines, and the line counts
// below rely on that. An empty part in the middle is kept, and an empty text gives no parts at
// all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// A file that cannot be opened reads as an empty text, so the caller's check of the contents is
// what fails.
std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// "2026-12-20T22:37:19" of a time, the start of its second.
std::string UtcSecond(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return text;
}

// savro-evm's line for a file: path, model, modulation, EVM.
std::vector<std::string> EvmLine(const std::string& path) {
  // The at(0) throws when the program printed nothing, which fails the test instead of reading
  // past the end. Callers check the number of fields themselves before they index them.
  const RunResult run = RunProgram({BuiltProgram("tools/savro-evm"), path});
  EXPECT_EQ(run.status, 0) << run.err;
  return Split(Split(run.out, '\n').at(0), '\t');
}

// One signal to simulate. The ratio is used twice: as the simulator's setting and as the figure
// savro-evm should find in the frame.
struct CurlCase {
  const char* model;
  const char* modulation;
  double snrDb;
};

// The frame goes from the simulator through curl into a file and from there to savro-evm, so none
// of this project's client code takes part in the transfer. The format code and the samples both
// have to survive the trip for the model, modulation and EVM to match.
TEST(Curl, ReadsFramesInActiveModeThatReadTheirSignalToNoiseRatio) {
  const CurlCase cases[] = {
      {"RDX-7310", "QPSK", 25}, {"PTV-Mz", "16QAM", 20}, {"PTV-380", "8QAM", 28}};
  const std::string folder = MakeTempDir("savro-curl");
  for (const CurlCase& c : cases) {
    SCOPED_TRACE(c.model + std::string(" ") + c.modulation);
    // The ratio goes through std::to_string, so 25 reaches the simulator as "25.000000".
    Sim sim({"--model", c.model, "--modulation", c.modulation, "--snr", std::to_string(c.snrDb)});
    ASSERT_FALSE(sim.address.empty());
    const std::string file = folder + "/" + c.model + ".bin";
    // With --ftp-port curl uses active mode: it listens at the address given and the server
    // connects back to it. -S keeps the error text that -s alone would hide, so a failure can be
    // explained, and --max-time ends a transfer that hangs.
    const RunResult curl =
        RunProgram({"/usr/bin/curl", "-s", "-S", "--max-time", "20", "-u", "rdx7310:", "--ftp-port",
                    "127.0.0.1", "ftp://" + sim.address + "/savro:", "-o", file});
    // This has to stop the test: without a downloaded file, file_size below would throw and hide
    // curl's own message. The expected 2050 bytes are 1024 pairs of samples and the two bytes of
    // the format code.
    ASSERT_EQ(curl.status, 0) << curl.err;
    EXPECT_EQ(std::filesystem::file_size(file), 2050u);
    const std::vector<std::string> fields = EvmLine(file);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], c.model);
    EXPECT_EQ(fields[2], c.modulation);
    EXPECT_NEAR(std::stod(fields[3]), c.snrDb, 1.0);
  }
}

TEST(Monitor, PrintsSavesAndKeepsStatistics) {
  Sim sim({"--model", "PTV-380", "--modulation", "8PSK", "--snr", "24"});
  // The temporary folder exists but its frames folder does not, so the program has to create the
  // folder it saves into.
  const std::string folder = MakeTempDir("savro-monitor") + "/frames";
  const RunResult run =
      RunProgram({BuiltProgram("tools/savro-monitor"), "--count", "3", "--interval-ms", "0",
                  "--stats", "--save", folder, sim.address});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Split(run.out, '\n');
  ASSERT_EQ(lines.size(), 3u) << run.out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> f = Split(lines[k], '\t');
    ASSERT_EQ(f.size(), 7u) << lines[k];
    EXPECT_EQ(f[0], std::to_string(k + 1));
    EXPECT_EQ(f[1], "PTV-380");
    EXPECT_EQ(f[2], "8PSK");
    // After the frame's number, model and modulation come its EVM and the lowest, highest and mean
    // EVM so far. These include the frame of the same line, which is why low and high must enclose
    // evm on each line and not just on the last.
    const double evm = std::stod(f[3]), low = std::stod(f[4]), high = std::stod(f[5]);
    const double mean = std::stod(f[6]);
    EXPECT_NEAR(evm, 24.0, 1.0);
    EXPECT_LE(low, evm);
    EXPECT_GE(high, evm);
    EXPECT_TRUE(low <= mean && mean <= high) << lines[k];
    // With a single frame the four figures are one value printed four times, so comparing them
    // exactly is sound here.
    if (k == 0) {
      EXPECT_TRUE(low == evm && high == evm && mean == evm) << "seeded by frame 1";
    }
    // The saved bytes are the frame the line describes.
    char name[32];
    // Files are numbered from 1 with six digits, so k = 0 looks for /frame-000001.bin.
    std::snprintf(name, sizeof name, "/frame-%06zu.bin", k + 1);
    const std::vector<std::string> saved = EvmLine(folder + name);
    ASSERT_EQ(saved.size(), 4u);
    // The two are compared as text: the same bytes must give the same printed digits in both
    // programs.
    EXPECT_EQ(saved[3], f[3]);
    EXPECT_EQ(std::filesystem::file_size(folder + name), 2050u);
  }
}

// frames.tsv names each saved frame with the time it arrived, in order, in the one format.
TEST(Monitor, SaveListsEachFrameWithItsTime) {
  Sim sim;
  const std::string folder = MakeTempDir("savro-monitor") + "/frames";
  // Taken before the program starts, so no frame of this run can carry an earlier time.
  const auto before = std::chrono::system_clock::now();
  const RunResult run = RunProgram({BuiltProgram("tools/savro-monitor"), "--count", "3",
                                    "--interval-ms", "10", "--save", folder, sim.address});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string tsv = ReadFileText(folder + "/frames.tsv");
  std::vector<std::string> lines = Split(tsv, '\n');
  // Three frames and the header.
  ASSERT_EQ(lines.size(), 4u) << tsv;
  EXPECT_EQ(lines[0], "path\ttime") << "a header names the columns";
  // With the header gone, index k belongs to frame k + 1 again.
  lines.erase(lines.begin());
  const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z");
  std::string previous;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> f = Split(lines[k], '\t');
    ASSERT_EQ(f.size(), 2u) << lines[k];
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.bin", k + 1);
    EXPECT_EQ(f[0], name) << "the path within the folder, so a moved recording keeps its times";
    EXPECT_TRUE(std::regex_match(f[1], time)) << f[1];
    // Comparing the texts compares the times, because each field has a fixed width and runs from
    // the year down to the millisecond. Equal times are allowed, since two frames may arrive
    // within one millisecond. The first line is compared with an empty text and passes.
    EXPECT_GE(f[1], previous);
    previous = f[1];
  }
  // Between the start and the end of the run, in UTC (the format sorts as the times do).
  EXPECT_GE(lines[0].substr(lines[0].find('\t') + 1), UtcSecond(before));
  // UtcSecond drops the fraction, so the end of the run needs a second added. A frame at 19.900 s
  // in a run that ends at 19.950 s would sort after "...:19", but it sorts before "...:20". The
  // lower bound needs no such margin: "...:19" is the beginning of "...:19.900Z" and so sorts
  // before it.
  EXPECT_LE(previous, UtcSecond(std::chrono::system_clock::now() + std::chrono::seconds(1)));
}

TEST(Monitor, ReportsAModemItCannotReachOrLoses) {
  // Nothing accepts connections at this address, so the failure comes at the connect, before any
  // frame, and standard output must stay empty.
  const std::string closed = ClosedAddress();
  const RunResult unreachable = RunProgram({BuiltProgram("tools/savro-monitor"), closed});
  EXPECT_EQ(unreachable.status, 2);
  EXPECT_EQ(unreachable.err,
            "Unable to Connect to the ftp server.\nreason: " + closed + ": connection refused\n");
  EXPECT_EQ(unreachable.out, "");

  // The session ends after two of the five frames asked for. The exit status is the same as for a
  // modem never reached, but the first line of the message differs, and the two lines already
  // printed must not be lost.
  Sim sim({"--drop-after", "2"});
  const RunResult lost = RunProgram(
      {BuiltProgram("tools/savro-monitor"), "--interval-ms", "0", "--count", "5", sim.address});
  EXPECT_EQ(lost.status, 2);
  EXPECT_EQ(lost.err, "Lost ftp connection to the modem.\nreason: " + sim.address +
                          ": connection closed by the modem\n");
  EXPECT_EQ(Split(lost.out, '\n').size(), 2u) << lost.out;
}

// Every way of failing gets its own reason after the fixed line, with the server's reply
// where that is the reason, escaped and cut.
TEST(Monitor, NamesTheReasonOfEachFailure) {
  const std::string monitor = BuiltProgram("tools/savro-monitor");
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the e of "entry" is one. The 400 letters make the reply longer than the program is willing
  // to show.
  const std::string hostile =
      "530 no\x01"
      "entry\tfor " +
      std::string(400, 'z');
  // The first line of the error is matched only at its beginning, by fixed, while the second must
  // equal the address and reason in full.
  const struct {
    const char* name;
    std::vector<std::string> sim;  // options of a simulated modem; none: `address` alone
    std::string address;
    const char* fixed;
    std::string reason;
  } cases[] = {
      {"port out of range", {}, "127.0.0.1:99999", "Unable to Connect", "port out of range"},
      {"address not valid", {}, "[::1", "Unable to Connect", "address not valid"},
      {"name not found", {}, "no-such-modem.invalid", "Unable to Connect", "name not found"},
      {"no greeting", {"--stall-greeting"}, "", "Unable to Connect", "no greeting"},
      {"too many sessions",
       {"--sessions", "0"},
       "",
       "Unable to Connect",
       "the server broke the conversation: 421 No more sessions"},
      {"data connection", {"--data-from", "127.0.0.2"}, "", "Lost ftp", "data connection not made"},
      {"stall", {"--stall-after", "0"}, "", "Lost ftp", "timed out"},
      {"trickle", {"--trickle-ms", "100"}, "", "Lost ftp", "timed out"},
      {"malformed reply",
       {"--bad-reply", "malformed"},
       "",
       "Lost ftp",
       "the server broke the conversation: hello there"},
      {"short frame", {"--frame-bytes", "100"}, "", "Lost ftp", "not a frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays empty for the cases that give only an address; otherwise it keeps the simulated modem
    // running until the program has ended.
    std::unique_ptr<Sim> sim;
    std::string address = c.address;
    if (!c.sim.empty()) {
      sim = std::make_unique<Sim>(c.sim);
      address = sim->address;
    }
    // The short timeout ends the silent and the trickling cases quickly. At 100 ms a byte, a frame
    // of 2050 bytes would take 205 s, so the 600 ms run out long before its end.
    const RunResult run =
        RunProgram({monitor, "--timeout-ms", "600", "--interval-ms", "0", "--count", "2", address});
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> lines = Split(run.err, '\n');
    ASSERT_EQ(lines.size(), 2u) << run.err;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(lines[0].rfind(c.fixed, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "reason: " + address + ": " + c.reason);
  }

  // A refused login names the server's code; its text is shown escaped and cut.
  ScriptedFtpServer server(
      {S::Say("220 ready"), S::Hear(), S::Say("331 password"), S::Hear(), S::Say(hostile)});
  // A server that failed to listen has no thread and an empty address, and the run would then fail
  // for another reason than the one tested.
  ASSERT_TRUE(server.Listening());
  const RunResult refused = RunProgram({monitor, server.Address()});
  EXPECT_EQ(refused.status, 2);
  const std::vector<std::string> lines = Split(refused.err, '\n');
  ASSERT_EQ(lines.size(), 2u) << refused.err;
  // The control byte must show as the four characters \x01 and the tab as \t, so that a server's
  // reply cannot break the line or reach the terminal raw.
  const std::string expected =
      "reason: " + server.Address() + ": login refused: 530 no\\x01entry\\tfor ";
  EXPECT_EQ(lines[1].substr(0, expected.size()), expected);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "...");
  // Together with the closing dots this shows the cut: uncut, the 400 letters alone would take the
  // line well past this length.
  EXPECT_LT(lines[1].size(), expected.size() + 200);
}

// A reply beyond the bound of one reply ends the fetch with its own reason.
TEST(Monitor, NamesAReplyTooLong) {
  // The hyphen after 150 opens a reply of several lines, which ends only at a line that starts
  // with "150 ", and none comes. Each of the 1100 further lines adds 7 bytes with its line break,
  // so the whole text is 17 + 7700 = 7717 bytes.
  std::string huge = "150-here it comes";
  for (int k = 0; k < 1100; ++k) huge += "\r\n more";
  std::vector<S::Step> script = S::Login();
  // These go on where the login ends: the client names its data port, then asks for the file, and
  // the oversized reply answers that request. The client has logged in by then, so the message is
  // that of a lost connection and not of a failed connect.
  for (const S::Step& step : {S::Hear(), S::Say("200 port ok"), S::Hear(), S::Say(huge)}) {
    script.push_back(step);
  }
  ScriptedFtpServer server(script);
  ASSERT_TRUE(server.Listening());
  const RunResult run = RunProgram({BuiltProgram("tools/savro-monitor"), server.Address()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Lost ftp connection to the modem.\nreason: " + server.Address() +
                         ": reply too long\n");
}

TEST(Monitor, TimestampsAndHeaderFrameTheColumns) {
  Sim sim;
  // The clock is read on both sides of the run, so the printed times must fall between the two
  // readings.
  const std::int64_t before = monitor::WallClockMs();
  const RunResult run = RunProgram({BuiltProgram("tools/savro-monitor"), "--timestamps", "--header",
                                    "--stats", "--count", "2", "--interval-ms", "0", sim.address});
  const std::int64_t after = monitor::WallClockMs();
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Split(run.out, '\n');
  // The header and two frames. The time comes first and moves the other columns one place to the
  // right, which makes eight fields of the seven that --stats prints without it.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "time\tframe\tmodel\tmodulation\tevm\tmin\tmax\tmean");
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  // Starts past the header, so k is also the number of the frame expected on the line.
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = Split(lines[k], '\t');
    ASSERT_EQ(f.size(), 8u) << lines[k];
    EXPECT_TRUE(std::regex_match(f[0], time)) << f[0];
    // The first 19 characters end at the seconds, and such a text sorts before any time with
    // milliseconds in that same second. The upper bound keeps its milliseconds, as it was read
    // after the program ended.
    EXPECT_GE(f[0], monitor::FormatUtcMs(before).substr(0, 19)) << "the times are of this run";
    EXPECT_LE(f[0], monitor::FormatUtcMs(after));
    EXPECT_EQ(f[1], std::to_string(k));
  }
}

TEST(Monitor, AnswersHelpAndVersionAndNamesWhatItRejects) {
  const std::string monitor = BuiltProgram("tools/savro-monitor");
  const RunResult help = RunProgram({monitor, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: savro-monitor", 0), 0u);
  EXPECT_NE(help.out.find("Exit status:\n  0 "), std::string::npos);
  EXPECT_NE(help.out.find("  64  the command line was wrong"), std::string::npos);
  const RunResult version = RunProgram({monitor, "--version"});
  EXPECT_EQ(version.status, 0);
  // The version is joined to the text at compile time, so SAVRO_VERSION has to be a string
  // literal.
  EXPECT_EQ(version.out, "savro-monitor " SAVRO_VERSION "\n");

  // Each row holds the arguments and the first line of the error they must cause. The rows that
  // test the range of --retain, --retain-raw, --history-queue and --history-check name a history
  // as well; without one, the missing --history would be reported instead of the value.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } wrong[] = {
      {{"--count", "abc", "modem"}, "savro-monitor: --count: not a number: abc"},
      {{"--timeout-ms", "0", "modem"}, "savro-monitor: --timeout-ms: out of range: 0"},
      {{"--interval-ms"}, "savro-monitor: --interval-ms: needs a value"},
      {{"--colour", "modem"}, "savro-monitor: unknown option: --colour"},
      {{}, "savro-monitor: no modem address given"},
      {{"modem", "other", "modem"}, "savro-monitor: modem name used twice: modem"},
      {{"--format", "xml", "modem"}, "savro-monitor: --format: not tsv, jsonl or none: xml"},
      {{"--log.level", "loud", "modem"},
       "savro-monitor: --log.level: not debug, info, warn or error: loud"},
      {{"--log.format", "text", "modem"}, "savro-monitor: --log.format: not logfmt or json: text"},
      {{"--metrics.per-modem-histogram", "modem"},
       "savro-monitor: --metrics.per-modem-histogram: only with --metrics-listen"},
      {{"--since", "2026-12-20", "modem"}, "savro-monitor: --since: only with --report"},
      {{"--limit", "20", "modem"}, "savro-monitor: --limit: only with --report"},
      {{"--retain", "7", "modem"}, "savro-monitor: --retain: only with --history"},
      {{"--retain", "0", "--history", "h.db", "modem"}, "savro-monitor: --retain: out of range: 0"},
      {{"--retain-raw", "7", "modem"}, "savro-monitor: --retain-raw: only with --history"},
      {{"--retain-raw", "0", "--history", "h.db", "modem"},
       "savro-monitor: --retain-raw: out of range: 0"},
      {{"--history-queue", "64M", "modem"}, "savro-monitor: --history-queue: only with --history"},
      {{"--history-check", "1G", "modem"}, "savro-monitor: --history-check: only with --history"},
      {{"--history-queue", "64MiB", "--history", "h.db", "modem"},
       "savro-monitor: --history-queue: not a size: 64MiB"},
      {{"--history-queue", "1000", "--history", "h.db", "modem"},
       "savro-monitor: --history-queue: out of range: 1000"},
      {{"--history-check", "2000000G", "--history", "h.db", "modem"},
       "savro-monitor: --history-check: out of range: 2000000G"},
      {{"--report", "h.db", "modem"}, "savro-monitor: --report: reads a history, not modems"},
      {{"--report", "h.db", "--since", "yesterday"},
       "savro-monitor: --since: not a time: yesterday"},
      {{"--report", "h.db", "--limit", "20dB"}, "savro-monitor: --limit: not a number: 20dB"},
      {{"--modems", "/nonexistent/modems.txt"},
       "savro-monitor: --modems: /nonexistent/modems.txt: cannot read"},
  };
  for (const auto& w : wrong) {
    std::vector<std::string> argv = {monitor};
    argv.insert(argv.end(), w.args.begin(), w.args.end());
    const RunResult run = RunProgram(argv);
    // Status 64 keeps a wrong command line apart from a modem that failed, which ends with 2.
    EXPECT_EQ(run.status, 64) << w.message;
    EXPECT_EQ(run.err, std::string(w.message) + "\nTry 'savro-monitor --help'.\n");
    EXPECT_EQ(run.out, "");
  }
  // After "--" a text that starts with a hyphen is the address.
  const RunResult dashed = RunProgram({monitor, "--", "-modem.invalid"});
  // Status 2 and not 64 shows that the text was tried as an address and not rejected as an unknown
  // option.
  EXPECT_EQ(dashed.status, 2);
  EXPECT_NE(dashed.err.find("reason: -modem.invalid: "), std::string::npos) << dashed.err;
}

// A port that refuses: a socket bound to it, never listening, for the test's whole life.
class RefusingPort {
 public:
  // Leaves port at 0 when a step fails, which the test checks before using it. The zeroed address
  // asks the system for a free port, and getsockname tells which one it gave. Keeping the socket
  // bound stops another process from taking the port and answering on it.
  RefusingPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
      port = ntohs(at.sin_port);
    }
  }
  ~RefusingPort() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor a second time.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port = 0;

 private:
  // Below zero means no socket; 0 would be a valid descriptor.
  int fd = -1;
};

// The one modem's end, in the structured log: one record at level error with the window's
// message and the reason's label and words; at --log.level error nothing else is written.
TEST(Monitor, TheOneModemsFailureIsOneErrorRecordInTheStructuredLog) {
  // Has to outlive both runs below, which use the same port.
  RefusingPort refusing;
  ASSERT_GT(refusing.port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(refusing.port);
  const RunResult run = RunProgram({BuiltProgram("tools/savro-monitor"), "--log.format", "json",
                                    "--log.level", "error", address});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  const std::regex record(R"(\{"ts":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","level":"error",)"
                          R"("msg":"Unable to Connect to the ftp server\.","address":")" +
                          address + R"(","reason":"refused","detail":"connection refused"\}\n)");
  // The pattern must cover the whole of the error output up to its last newline, so a second
  // record would fail the test as well.
  EXPECT_TRUE(std::regex_match(run.err, record)) << run.err;

  // At level info the records of the start and the stop stand around the same error. No format is
  // named here, and the records come as key=value pairs, with quotes around the values that
  // contain spaces.
  const RunResult info =
      RunProgram({BuiltProgram("tools/savro-monitor"), "--log.level", "info", address});
  EXPECT_EQ(info.status, 2);
  std::istringstream lines(info.err);
  std::vector<std::string> got;
  // Drops what stands before the level, as the time there changes from run to run. A line without
  // a level makes substr throw, which fails the test.
  for (std::string line; std::getline(lines, line);)
    got.push_back(line.substr(line.find(" level=")));
  EXPECT_EQ(got, (std::vector<std::string>{
                     " level=info msg=started version=" SAVRO_VERSION " modems=1",
                     " level=error msg=\"Unable to Connect to the ftp server.\" address=" +
                         address + " reason=refused detail=\"connection refused\"",
                     " level=info msg=stopped status=2"}))
      << info.err;
}

// SIGTERM or SIGINT in each state: waiting for a greeting, for a stalled frame, for a
// trickling one, and between frames. The wait is cut short and the run ends with 0, the
// lines printed so far all out: a wait that had run out by itself would have ended the run
// with 2 and its reason. That the cut comes at once is CancelWaits' test; bench/link_timing.sh
// measures the time from the signal to the end.
TEST(Monitor, StopSignalsEndEveryWaitPromptly) {
  // The lines field is the number of frames printed before the wait begins. The interval of 60000
  // ms is longer than kRunMs, so in the last case a signal that failed to cut the wait would fail
  // the test instead of passing late.
  const struct {
    const char* name;
    std::vector<std::string> sim;
    const char* simSays;  // the simulated modem's log line that shows the wait has begun
    const char* intervalMs;
    int signal;
    std::size_t lines;
  } cases[] = {
      {"greeting", {"--stall-greeting"}, "fault: stalls", "0", SIGTERM, 0},
      {"stalled frame", {"--stall-after", "1"}, "fault: stalls", "0", SIGINT, 1},
      {"trickled frame", {"--trickle-ms", "2000"}, "fault: trickles", "0", SIGTERM, 0},
      {"between frames", {}, "RETR savro:", "60000", SIGINT, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The simulator is started as a plain child process because the test reads its log. Port 0
    // lets the system choose, and ListeningAddress finds out which port it was.
    std::vector<std::string> simArgs = {BuiltProgram("sim/savro-modem-sim"), "--listen",
                                        "127.0.0.1:0", "--exit-with-parent"};
    simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
    ChildProcess sim(simArgs);
    const std::string address = ListeningAddress(sim);
    ASSERT_FALSE(address.empty());
    // Errors go to a file, apart from the frame lines that the test reads while the program runs.
    const std::string errPath = MakeTempDir("savro-monitor-stop") + "/err.txt";
    ChildProcess monitor(
        {BuiltProgram("tools/savro-monitor"), "--interval-ms", c.intervalMs, address}, errPath);
    std::string line;
    bool waiting = false;
    // The signal may go out only once the simulator has shown the wait; sent earlier, it could
    // arrive during the start and test nothing of the wait.
    while (!waiting && sim.ReadLine(&line, kRunMs))
      waiting = line.find(c.simSays) != std::string::npos;
    ASSERT_TRUE(waiting) << "the modem never showed the wait";
    // The request for a frame is logged before the frame's line is printed, so the expected lines
    // are collected as well before the signal. Where none are expected, the loop does not read at
    // all.
    std::vector<std::string> printed;
    while (printed.size() < c.lines && monitor.ReadLine(&line, kRunMs)) printed.push_back(line);
    ASSERT_EQ(printed.size(), c.lines);
    std::string rest;
    EXPECT_EQ(monitor.Signal(c.signal, &rest, kRunMs), 0);
    EXPECT_EQ(rest, "") << "nothing more came after the signal";
    const std::string err = ReadFile(errPath);
    // A status of 0 alone would not tell why the run ended; a reason in the error text would mean
    // a timeout or a lost modem.
    EXPECT_EQ(err.find("reason: "), std::string::npos) << "the wait ran out by itself:\n" << err;
  }
}

// Without --count the program has no end of its own. Two lines are read to show that it goes on
// after the first frame, and only then is it stopped.
TEST(Monitor, RunsUntilInterruptedAndAnswersHelp) {
  Sim sim;
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--interval-ms", "20", sim.address});
  std::string line;
  ASSERT_TRUE(monitor.ReadLine(&line, kRunMs));
  EXPECT_EQ(Split(line, '\t').at(0), "1") << "the first frame comes right after connecting";
  ASSERT_TRUE(monitor.ReadLine(&line, kRunMs));
  EXPECT_EQ(monitor.Stop(kRunMs), 0) << "an interrupt ends the run cleanly";

  const RunResult help = RunProgram({BuiltProgram("tools/savro-monitor"), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: savro-monitor"), std::string::npos);
  EXPECT_EQ(RunProgram({BuiltProgram("tools/savro-monitor")}).status, 64) << "no address";
}

}  // namespace
