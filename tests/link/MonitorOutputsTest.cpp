// savro-monitor's outputs beyond the window's line: a history's report from the command
// line, JSON lines and the frames.tsv index of --save for one modem.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "LinkTestSupport.h"
#include "monitor/HistoryReport.h"
#include "monitor/HistoryWriter.h"
#include "monitor/TimeText.h"
#include "platform/ftp/NetSocket.h"

namespace {

// A closing newline adds no empty last line: "a\nb\n" gives two lines. The row counts below depend
// on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Writes a small history, then compares the program's report with the one WriteReport makes in
// this process from the same options, and checks single columns by hand so that an error common to
// both still shows.
TEST(MonitorReport, PrintsTheHistorysSummaryAsTheReportReadsIt) {
  const std::string path = MakeTempDir("savro-report") + "/history.db";
  constexpr std::int64_t kStart = 1797724800000;  // 2026-12-20T00:00:00.000Z
  {
    // The block ends the writer's life before the program opens the same file.
    std::string error;
    auto writer = monitor::HistoryWriter::Open(path, {}, &error);
    ASSERT_TRUE(writer) << error;
    // The seconds count from kStart. The last north frame has no modulation, and the second south
    // frame comes 86400 s later, exactly at the start of the next day.
    const struct {
      const char* modem;
      int second;
      const char* modulation;
      double evm;
    } frames[] = {{"north", 0, "QPSK", 25.0}, {"north", 1, "QPSK", 18.0},
                  {"north", 2, "QPSK", 17.5}, {"north", 3, "NONE", 0.0},
                  {"south", 0, "8PSK", 30.0}, {"south", 86400, "8PSK", 12.0}};
    for (const auto& f : frames) {
      monitor::FrameRecord r;
      r.modem = f.modem;
      r.timeMs = kStart + f.second * 1000LL;
      r.model = "PTV-380";
      r.modulation = f.modulation;
      r.evmDb = f.evm;
      ASSERT_TRUE(writer->Add(r, 1000));
    }
    ASSERT_TRUE(writer->Flush(10000));
  }
  const std::string monitor = BuiltProgram("tools/savro-monitor");
  const RunResult all = RunProgram({monitor, "--report", path, "--limit", "20"});
  ASSERT_EQ(all.status, 0) << all.err;
  monitor::ReportOptions options;
  options.path = path;
  options.haveLimit = true;
  options.limitDb = 20;
  std::string expected, error;
  ASSERT_TRUE(monitor::WriteReport(options, &expected, &error)) << error;
  EXPECT_EQ(all.out, expected);
  const std::vector<std::string> rows = Lines(all.out);
  // The header and one row for each of the two modems.
  ASSERT_EQ(rows.size(), 3u) << all.out;
  // Three frames, not four: the "NONE" frame at second 3 is left out of the count and also of the
  // last time, which stays at second 2.
  EXPECT_EQ(rows[1].rfind("north\t3\t2026-12-20T00:00:00.000Z\t2026-12-20T00:00:02.000Z\t", 0), 0u);
  // The frames at seconds 1 and 2, with 18.0 and 17.5 dB, lie below 20. That second is 1/60 =
  // 0.0167 of a minute, shown as 0.02.
  EXPECT_EQ(rows[1].substr(rows[1].rfind('\t')), "\t0.02") << "one second below 20 dB";

  // The start of the range is inclusive: the frame at exactly 2026-12-21T00:00:00.000Z is kept and
  // the one a day earlier is not. With a single frame the three dB columns are all 12.0000, and
  // without --limit the last column is "-".
  const RunResult one =
      RunProgram({monitor, "--report", path, "--modem", "south", "--since", "2026-12-21"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, std::string(monitor::kReportHeader) +
                         "\nsouth\t1\t2026-12-21T00:00:00.000Z\t2026-12-21T00:00:00.000Z\t12.0000"
                         "\t12.0000\t12.0000\t-\n");

  const RunResult missing = RunProgram({monitor, "--report", path + ".not-there"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // Only the start is compared, which leaves the wording of the reason after the path open.
  EXPECT_EQ(missing.err.rfind("savro-monitor: " + path + ".not-there: ", 0), 0u) << missing.err;
}

TEST(MonitorOutputs, OneModemsJsonLinesAndItsSavedFramesIndex) {
  Sim sim({"--model", "RDX-7310", "--modulation", "16QAM", "--snr", "26"});
  ASSERT_FALSE(sim.address.empty());
  // Only the parent folder exists at this point; the monitor has to create "frames" itself.
  const std::string folder = MakeTempDir("savro-monitor-json") + "/frames";
  const RunResult run =
      RunProgram({BuiltProgram("tools/savro-monitor"), "--count", "3", "--interval-ms", "0",
                  "--format", "jsonl", "--stats", "--save", folder, sim.address});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // The groups capture the time, the frame number and evm_db for the checks below. The ".*" leaves
  // the fields between mer_db and clipped open, so a field added there does not break the test.
  const std::regex json(
      "\\{\"time\":\"(2[0-9-]{9}T[0-9:]{8}\\.[0-9]{3}Z)\",\"modem\":\"" + sim.address +
      "\",\"frame\":([123]),\"model\":\"RDX-7310\",\"modulation\":\"16QAM\",\"evm_db\":([0-9.]+),"
      "\"evm_min_db\":[0-9.]+,\"evm_max_db\":[0-9.]+,\"evm_mean_db\":[0-9.]+,\"evm_pct\":[0-9.]+,"
      "\"mer_db\":[0-9.]+,.*\"clipped\":[0-9]+\\}");
  const std::vector<std::string> index = Lines(ReadFile(folder + "/frames.tsv"));
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0], "path\ttime");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[k], m, json)) << lines[k];
    EXPECT_EQ(m[2].str(), std::to_string(k + 1));
    // The simulator was started with --snr 26; the margin of 1.5 allows for the noise of a single
    // frame.
    EXPECT_NEAR(std::stod(m[3].str()), 26.0, 1.5);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.bin", k + 1);
    // Frame numbers and file names count from 1 and row 0 is the header, so k = 0 is checked
    // against "frame-000001.bin" in row 1. The time must be the very text of the JSON line, which
    // lets a saved file be matched to its line.
    EXPECT_EQ(index[k + 1], std::string(name) + "\t" + m[1].str());
    EXPECT_EQ(ReadFile(folder + "/" + name).size(), 2050u);
  }
}

}

namespace {

// A metrics address that cannot be served (a port another socket listens on, kept for the
// test's whole life) and a history that cannot be opened end the run before any modem is
// asked, with status 1 and the option named.
TEST(MonitorOutputs, AServiceThatCannotStartSaysWhyAndEndsWithOne) {
  const std::string folder = MakeTempDir("savro-monitor-service");
  const std::string monitor = BuiltProgram("tools/savro-monitor");
  plat::NetAddress at;
  plat::NetSocket taken;
  // Parse with port 0 asks for any free port; LocalAddress then overwrites at with the port really
  // taken, which the next line needs.
  ASSERT_TRUE(at.Parse("127.0.0.1", 0) && taken.Listen(at, 1) && taken.LocalAddress(&at));
  const std::string busy = "127.0.0.1:" + std::to_string(at.Port());
  const struct {
    std::vector<std::string> args;
    // A prefix of standard error. For the history it ends before the reason, whose wording is not
    // fixed here.
    std::string start;
  } cases[] = {
      {{"--metrics-listen", busy}, "savro-monitor: --metrics-listen: " + busy + ": address in use"},
      {{"--history", folder + "/no-such-folder/history.db"}, "savro-monitor: --history: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {monitor};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // A modem address completes the command line, so the run is refused for the service's sake and
    // not for lack of a modem.
    argv.push_back("127.0.0.1:9");
    const RunResult run = RunProgram(argv);
    EXPECT_EQ(run.status, 1) << c.start;
    EXPECT_EQ(run.err.rfind(c.start, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}

namespace {

// Tries a real listen on ::1, since a machine may know the address family and still have no IPv6
// loopback to listen on.
bool HaveIpv6Loopback() {
  plat::NetAddress any;
  plat::NetSocket probe;
  return any.Parse("::1", 0) && probe.Listen(any, 1);
}

// --metrics-listen takes HOST:PORT, [V6]:PORT and :PORT, and says where it listens; any other
// text is a usage error that says why, before anything starts.
TEST(MonitorOutputs, TheMetricsAddressIsHostPortOrV6PortOrPortForEveryInterface) {
  const std::string monitor = BuiltProgram("tools/savro-monitor");
  const struct {
    const char* listen;
    // The whole reason, printed after the option and the text given; standard error is compared in
    // full, so a changed word fails.
    const char* why;
  } refused[] = {
      {"9831",
       "a port alone: write :9831 for every interface, or 127.0.0.1:9831 for this "
       "machine only"},
      {"999.0.0.1:9832", "not an IPv4 address: 999.0.0.1"},
      {"127.0.0.1:99999", "port out of range (0 to 65535): 99999"},
      {"::1:9831", "an IPv6 address is written in brackets: [IPv6]:PORT"},
      {"no-such-host.invalid:9831", "name not found: no-such-host.invalid"},
  };
  for (const auto& r : refused) {
    const RunResult run = RunProgram({monitor, "--metrics-listen", r.listen, "127.0.0.1:9"});
    EXPECT_EQ(run.status, 64) << r.listen;
    EXPECT_EQ(run.err, std::string("savro-monitor: --metrics-listen: ") + r.listen + ": " + r.why +
                           "\nTry 'savro-monitor --help'.\n");
    EXPECT_EQ(run.out, "");
  }
  Sim sim;
  ASSERT_FALSE(sim.address.empty());
  const struct {
    const char* listen;
    const char* listening;  // the start of where it says it listens
    // True where the case needs IPv6, which here includes ":0", the form for every interface.
    bool v6;
  } taken[] = {{":0", "savro-monitor: listening on :", true},
               {"[::1]:0", "savro-monitor: listening on [::1]:", true},
               {"127.1:0", "savro-monitor: listening on 127.0.0.1:", false}};
  const bool v6 = HaveIpv6Loopback();
  for (const auto& t : taken) {
    if (t.v6 && !v6) continue;  // this machine cannot listen on IPv6
    // --count 1 makes the run end by itself after one frame from the simulator, so a started
    // endpoint does not keep the program going.
    const RunResult run =
        RunProgram({monitor, "--metrics-listen", t.listen, "--count", "1", sim.address});
    EXPECT_EQ(run.status, 0) << t.listen << ": " << run.err;
    EXPECT_EQ(run.err.rfind(t.listening, 0), 0u) << t.listen << ": " << run.err;
    EXPECT_EQ(Lines(run.out).size(), 1u) << "its one frame";
  }
}

// Unlike a service that cannot start, which ends with status 1, these are mistakes in what the
// user wrote: status 64, the exact message, the hint about --help and nothing on standard output.
TEST(MonitorOutputs, ABadWebConfigurationIsAUsageErrorNamingItsLine) {
  const std::string folder = MakeTempDir("savro-monitor-web");
  const std::string monitor = BuiltProgram("tools/savro-monitor");
  const std::string bad = folder + "/web.yml";
  WriteFile(bad, "basic_auth_users:\n  alice: not-a-hash\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--metrics-listen", "127.0.0.1:0", "--web.config.file", bad},
       "savro-monitor: --web.config.file: " + bad +
           ": line 2: basic_auth_users: alice: not a bcrypt hash ($2y$ or $2b$, as htpasswd "
           "-nBC 10 USER makes)\n"},
      {{"--metrics-listen", "127.0.0.1:0", "--web.config.file", folder + "/absent.yml"},
       "savro-monitor: --web.config.file: " + folder + "/absent.yml: cannot read\n"},
      {{"--web.config.file", bad},
       "savro-monitor: --web.config.file: only with --metrics-listen\n"},
  };
  // The last case passes the same bad file without --metrics-listen and expects only the complaint
  // about the missing option, so that rule takes precedence over the file's contents.
  for (const auto& c : cases) {
    std::vector<std::string> argv = {monitor};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back("127.0.0.1:9");
    const RunResult run = RunProgram(argv);
    EXPECT_EQ(run.status, 64) << c.err;
    EXPECT_EQ(run.err, c.err + "Try 'savro-monitor --help'.\n");
    EXPECT_EQ(run.out, "");
  }
}

}
