// savro-monitor over simulated fleets: several modems each with its own count and name, a
// service that reconnects a lost modem and keeps a history that agrees with its lines, a
// history that survives SIGKILL, and a real Prometheus reading the values it printed.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "FleetSupport.h"
#include "RealPrometheus.h"
#include "monitor/LineFormat.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Starts simulated modems in a temporary directory, runs the built monitor against them as a child
// process and checks what it leaves behind: output lines, standard error, saved frames, the SQLite
// history and the metrics endpoint. Split and ParseFleetLine take the output apart, and Inspect
// opens the history by itself after the monitor has ended. ReadAll gives an empty string for a
// file that cannot be opened, so a test may poll an error file before anything is in it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline adds no empty entry: "a\nb\n" gives two lines and an empty text none. A last
// line without its newline still counts as one.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// With PORT and RETR sent together too: the simulated modem takes them so.
class EachModem : public testing::TestWithParam<bool> {};

TEST_P(EachModem, PrintsItsCountUnderItsNameAndSavesInItsFolder) {
  TempDir dir;
  SimFleet sim(dir.path, 3);
  ASSERT_EQ(sim.addresses.size(), 3u);
  std::vector<std::string> argv = {BuiltProgram("tools/savro-monitor"),
                                   "--modems",
                                   sim.modemsFile,
                                   "--count",
                                   "3",
                                   "--interval-ms",
                                   "50",
                                   "--header",
                                   "--timestamps",
                                   "--save",
                                   dir.path + "/frames"};
  if (GetParam()) argv.emplace_back("--pipeline-retr");
  ChildProcess monitor(argv, dir.path + "/err.txt");
  std::string out;
  ASSERT_EQ(monitor.Finish(&out, 30000), 0) << ReadAll(dir.path + "/err.txt");
  const std::vector<std::string> lines = Split(out);
  // The header and three frames from each of the three modems.
  ASSERT_EQ(lines.size(), 10u) << out;
  EXPECT_EQ(lines[0], "time\tmodem\tframe\tmodel\tmodulation\tevm");
  // Grouped by modem because lines of different modems may come in any order between each other;
  // only the order within one modem is fixed.
  std::map<std::string, std::vector<long>> frames;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    FleetLine line;
    ASSERT_TRUE(ParseFleetLine(lines[k], true, &line)) << lines[k];
    frames[line.modem].push_back(line.frame);
  }
  for (const char* modem : {"sim-1", "sim-2", "sim-3"}) {
    EXPECT_EQ(frames[modem], (std::vector<long>{1, 2, 3})) << modem;
    const std::vector<std::string> index =
        Split(ReadAll(dir.path + "/frames/" + modem + "/frames.tsv"));
    // One line stands before the three frames, so index[3] belongs to frame 3.
    ASSERT_EQ(index.size(), 4u) << modem;
    EXPECT_EQ(index[3].rfind("frame-000003.bin\t", 0), 0u) << index[3];
  }
  EXPECT_EQ(ReadAll(dir.path + "/err.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(FleetMonitor, EachModem, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "PortAndRetrTogether" : "OneByOne";
                         });

// Each modem takes about three descriptors: started under a soft limit of 64, the monitor
// raises it to the hard limit and reaches all of 40 modems.
TEST(FleetMonitor, RaisesItsOpenFileLimitForTheFleet) {
  TempDir dir;
  SimFleet sim(dir.path, 40);
  ASSERT_EQ(sim.addresses.size(), 40u);
  std::string out;
  // The limit is lowered in the child shell, so the test process keeps its own, and exec puts the
  // monitor in the shell's place. With -S only the soft limit drops; the hard one stays where it
  // was and leaves the monitor room to raise it. Forty modems at three descriptors each come to
  // about 120, well over 64.
  const int status =
      Shell("ulimit -Sn 64 && exec '" + BuiltProgram("tools/savro-monitor") + "' --modems '" +
                sim.modemsFile + "' --count 2 --interval-ms 20 2>'" + dir.path + "/err.txt'",
            &out, 30000);
  EXPECT_EQ(status, 0) << ReadAll(dir.path + "/err.txt");
  // Two frames from each of the 40 modems, with no header line asked for.
  EXPECT_EQ(Split(out).size(), 80u) << ReadAll(dir.path + "/err.txt");
  EXPECT_EQ(ReadAll(dir.path + "/err.txt"), "") << "a modem failed for want of descriptors";
}

// What a history file shows to a reader other than the monitor. The start values stand for a file
// that could not be opened: not sound, and no frames.
struct Stored {
  bool sound = false;
  long count = 0;
};

// Opens the file read-only, so a missing history is not created by looking at it. The cleanup runs
// on failure too: sqlite3_finalize accepts the null statement of a failed prepare, and a handle
// from a failed open still has to be closed.
Stored Inspect(const std::string& path) {
  Stored stored;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      // For an intact database the check returns the single row "ok", otherwise rows that describe
      // the damage, so the first row decides.
      stored.sound =
          std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    }
    sqlite3_finalize(check);
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM frames", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
      stored.count = sqlite3_column_int64(count, 0);
    } else {
      // A file that passes the check but whose frames table cannot be counted is not sound either.
      stored.sound = false;
    }
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  return stored;
}

// One address with a history is a service: the modem that drops its session every two frames
// is connected again after its backoff, the run goes on to its count, and the report of the
// history holds exactly the frames printed.
TEST(FleetMonitor, AServiceReconnectsALostModemAndItsHistoryAgreesWithItsLines) {
  TempDir dir;
  SimFleet sim(dir.path, 1, {"--drop-after", "2"});
  ASSERT_EQ(sim.addresses.size(), 1u);
  const std::string db = dir.path + "/history.db";
  // Two frames to a session means that five frames take three sessions (2 + 2 + 1), so the run can
  // only reach its count by connecting again twice.
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--count", "5", "--interval-ms", "20",
                        "--history", db, sim.addresses[0]},
                       dir.path + "/err.txt");
  std::string out;
  ASSERT_EQ(monitor.Finish(&out, 30000), 0) << ReadAll(dir.path + "/err.txt");
  const std::vector<std::string> lines = Split(out);
  ASSERT_EQ(lines.size(), 5u) << out;
  // The printed texts are kept, not numbers, so the report has to give the same digits as the
  // lines. Repeated values fall together, which changes neither the largest nor the smallest.
  std::set<std::string> evms;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::vector<std::string> f;
    std::stringstream in(lines[k]);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    ASSERT_EQ(f.size(), 4u) << "one modem: no modem column: " << lines[k];
    // The frame number runs on from 1 to 5 across the reconnects; a new session does not start it
    // again.
    EXPECT_EQ(f[0], std::to_string(k + 1));
    evms.insert(f[3]);
  }
  const std::string err = ReadAll(dir.path + "/err.txt");
  EXPECT_NE(err.find(sim.addresses[0] + ": Lost ftp connection to the modem.\n"), std::string::npos)
      << err;

  ChildProcess report({BuiltProgram("tools/savro-monitor"), "--report", db});
  std::string table;
  ASSERT_EQ(report.Finish(&table, 10000), 0);
  const std::vector<std::string> rows = Split(table);
  // A heading row and the row of the one modem, which is listed under its address because it was
  // given no name.
  ASSERT_EQ(rows.size(), 2u) << table;
  std::vector<std::string> f;
  std::stringstream in(rows[1]);
  for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
  ASSERT_EQ(f.size(), 8u) << rows[1];
  EXPECT_EQ(f[0], sim.addresses[0]);
  EXPECT_EQ(f[1], "5");
  // As text, "9.5" would sort after "23.4", so the values are compared as numbers. A higher EVM
  // figure in dB is the better one, hence the maximum for best.
  auto byValue = [](const std::string& a, const std::string& b) {
    return std::stod(a) < std::stod(b);
  };
  EXPECT_EQ(f[4], *std::max_element(evms.begin(), evms.end(), byValue)) << "best";
  EXPECT_EQ(f[5], *std::min_element(evms.begin(), evms.end(), byValue)) << "worst";
}

TEST(FleetMonitor, KilledInALoopItsHistoryStaysSoundAndKeepsWhatItHeld) {
  TempDir dir;
  SimFleet sim(dir.path, 3);
  ASSERT_EQ(sim.addresses.size(), 3u);
  const std::string db = dir.path + "/history.db";
  const std::vector<std::string> argv = {BuiltProgram("tools/savro-monitor"),
                                         "--modems",
                                         sim.modemsFile,
                                         "--interval-ms",
                                         "10",
                                         "--history",
                                         db};
  // A fixed seed gives the same series of line counts in every run; what the monitor is doing at
  // the moment of the kill still varies.
  std::mt19937 chance(20261221);
  long held = 0;
  for (int round = 0; round < 6; ++round) {
    ChildProcess monitor(argv, dir.path + "/err.txt");
    std::vector<std::string> lines;
    // Between 3 and 62 lines, so the kill falls at different points of the history's writing.
    const std::size_t wanted = 3 + chance() % 60;
    ASSERT_TRUE(ReadUntil(monitor, &lines, 20000, [&] { return lines.size() >= wanted; }))
        << "round " << round << ": " << ReadAll(dir.path + "/err.txt");
    // 128 + 9 is the shell's way of giving a death by signal 9, SIGKILL, which a process cannot
    // catch: the monitor gets no chance to commit or close the database.
    EXPECT_EQ(monitor.Kill(), 128 + 9);
    const Stored stored = Inspect(db);
    EXPECT_TRUE(stored.sound) << "round " << round;
    // Only a lower bound: frames printed just before the kill may not have been committed, but
    // whatever the file held after the last round must still be there. Every round opens the same
    // database, so the count carries on.
    EXPECT_GE(stored.count, held) << "round " << round << ": frames of earlier runs lost";
    held = stored.count;
  }
  // A run stopped by SIGTERM commits every frame it printed before it ends.
  ChildProcess monitor(argv, dir.path + "/err.txt");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadUntil(monitor, &lines, 20000, [&] { return lines.size() >= 30; }));
  std::string rest;
  EXPECT_EQ(monitor.Signal(SIGTERM, &rest, 10000), 0);
  // Lines read before the signal and those that came out until the end both count. With 120 frames
  // held, 30 lines read and 4 in the rest, the history must hold exactly 154.
  const long printed = static_cast<long>(lines.size() + Split(rest).size());
  const Stored stored = Inspect(db);
  EXPECT_TRUE(stored.sound);
  EXPECT_EQ(stored.count, held + printed);
}

// Writes the whole settings file in registry export form, with an empty password. Opening the
// stream truncates the file, so a second call replaces the first login, and the temporary stream
// is closed at the end of the statement, so the text is complete on return.
void WriteLogin(const std::string& path, const std::string& user) {
  std::ofstream(path) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"FtpUser\"=\""
                      << user << "\"\n\"FtpPassword\"=\"\"\n";
}

// The login comes from the settings file at each connect: a modem refused with a wrong user
// is reached, without a restart, once the file names the right one.
TEST(FleetMonitor, ReadsTheLoginOfTheSettingsFileAtEachConnect) {
  TempDir dir;
  SimFleet sim(dir.path, 2);
  ASSERT_EQ(sim.addresses.size(), 2u);
  const std::string settings = dir.path + "/Savro.reg";
  WriteLogin(settings, "intruder");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  // The variable has to be set when the test begins.
  const std::string before = std::getenv("SAVRO_REGISTRY");  // the program's own, empty one
  ::setenv("SAVRO_REGISTRY", settings.c_str(), 1);
  // A child gets its environment when it is started, so the variable points at this test's file
  // just for this statement and is put back right after, for the tests that follow.
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--modems", sim.modemsFile,
                        "--interval-ms", "50", "--count", "2"},
                       dir.path + "/err.txt");
  ::setenv("SAVRO_REGISTRY", before.c_str(), 1);
  // Both modems refuse the first login; then the file is put right.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Counts complete lines, since a line still being written has no newline yet.
  const auto told = [&] {
    const std::string err = ReadAll(dir.path + "/err.txt");
    return std::count(err.begin(), err.end(), '\n');
  };
  // The 20 ms wait for a line serves two ends: it paces the polling, and it fails the test if a
  // frame arrives while the login is still wrong.
  while (told() < 4 && std::chrono::steady_clock::now() < deadline) {
    std::string line;
    EXPECT_FALSE(monitor.ReadLine(&line, 20)) << "a frame before the login was right: " << line;
  }
  const std::string refused = ReadAll(dir.path + "/err.txt");
  EXPECT_NE(refused.find("sim-1: reason: " + sim.addresses[0] + ": login refused"),
            std::string::npos)
      << refused;
  WriteLogin(settings, "rdx7310");
  std::string out;
  // The same process goes on to its end, so the new login must have been read while it ran. Two
  // frames from each of two modems make four lines; refused attempts do not use up the count.
  ASSERT_EQ(monitor.Finish(&out, 20000), 0) << ReadAll(dir.path + "/err.txt");
  EXPECT_EQ(Split(out).size(), 4u) << out;
}

// Port 0 lets the system pick the metrics port, and the monitor names it on standard error;
// the endpoint serves there.
TEST(FleetMonitor, AMetricsPortOfZeroIsNamedAndServed) {
  TempDir dir;
  SimFleet sim(dir.path, 1);
  ASSERT_EQ(sim.addresses.size(), 1u);
  MetricsMonitor monitor(sim.modemsFile, 100, dir.path + "/err.txt");
  const std::string& address = monitor.address;
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << ReadAll(dir.path + "/err.txt");
  EXPECT_GT(std::atoi(address.c_str() + 10), 0) << address;
  std::string line;
  // A frame is waited for first, so that there is something to count when the metrics are fetched.
  ASSERT_TRUE(monitor.process->ReadLine(&line, 10000)) << "no frame";
  std::string metrics;
  EXPECT_EQ(Shell("curl -s --max-time 5 http://" + address + "/metrics", &metrics), 0);
  EXPECT_NE(metrics.find("savro_frames_total{modem=\"sim-1\"}"), std::string::npos) << metrics;
  EXPECT_EQ(monitor.process->Stop(), 0);
}

// Returns the JSON answer of an instant query, or an empty string when curl fails, in which Values
// finds nothing. The expression is URL-encoded by curl but stands between single quotes in the
// shell command, so it must not contain one itself.
std::string Query(int port, const std::string& expression) {
  std::string body;
  const int status = Shell("curl -s --max-time 5 -G http://127.0.0.1:" + std::to_string(port) +
                               "/api/v1/query --data-urlencode 'query=" + expression + "'",
                           &body, 10000);
  return status == 0 ? body : "";
}

// The value of each modem's series in a query result: {"modem":"sim-1"},"value":[T,"V"]
std::map<std::string, double> Values(const std::string& result) {
  std::map<std::string, double> values;
  const std::string key = "\"modem\":\"";
  for (std::size_t at = result.find(key); at != std::string::npos; at = result.find(key, at + 1)) {
    const std::size_t end = result.find('"', at + key.size());
    const std::string modem = result.substr(at + key.size(), end - at - key.size());
    // Goes from the end of the name to the value's bracket and then to the next comma and quote,
    // which skips the timestamp: in [1700.5,"23.4"] the number starts two characters after the
    // comma. std::stod stops at the closing quote and also reads +Inf. A search started from npos
    // gives npos, so the one check below covers both searches.
    const std::size_t value = result.find(",\"", result.find("\"value\":[", end));
    if (value == std::string::npos) break;
    values[modem] = std::stod(result.substr(value + 2));
  }
  return values;
}

TEST(FleetMonitor, PrometheusReadsEachModemsEvmAsTheMonitorPrintedIt) {
  if (!RealPrometheus::Installed() || access("/usr/bin/promtool", X_OK) != 0) {
    GTEST_SKIP() << "prometheus is not installed (Debian package prometheus; scripts/setup.sh)";
  }
  TempDir dir;
  SimFleet sim(dir.path, 3);
  ASSERT_EQ(sim.addresses.size(), 3u);
  MetricsMonitor service(sim.modemsFile, 300, dir.path + "/monitor-err.txt");
  ChildProcess& monitor = *service.process;
  const std::string& target = service.address;
  ASSERT_EQ(target.rfind("127.0.0.1:", 0), 0u) << "the monitor did not name its port";
  RealPrometheus prometheus(dir.path, target);
  ASSERT_GT(prometheus.port, 0);
  ASSERT_TRUE(prometheus.process->Running());
  const int port = prometheus.port;

  // Every value printed is kept, not just the last, because the scrape behind a query may be
  // several frames old.
  std::map<std::string, std::vector<double>> printed;
  // Takes in what the monitor has printed so far (a line comes every 100 ms or so).
  const auto drain = [&] {
    std::string line;
    while (monitor.ReadLine(&line, 30)) {
      // A dash in the EVM column is no figure and is left out.
      FleetLine f;
      if (ParseFleetLine(line, false, &f) && f.evm != "-") {
        printed[f.modem].push_back(f.evm == "inf" ? std::numeric_limits<double>::infinity()
                                                  : std::stod(f.evm));
      }
    }
  };
  std::map<std::string, double> queried;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A Prometheus just started has no series until its first scrapes, so the query is repeated
  // until all three modems appear or a minute has passed.
  while (queried.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    drain();
    queried = Values(Query(port, "savro_evm_db"));
  }
  drain();  // a value scraped was printed before the query returned
  ASSERT_EQ(queried.size(), 3u) << ReadAll(dir.path + "/monitor-err.txt");
  for (const auto& [modem, scraped] : queried) {
    // A plain copy, because a lambda cannot capture a structured binding in C++17.
    const double value = scraped;
    const std::vector<double>& seen = printed[modem];
    // The equality is needed for infinity: inf minus inf is NaN, and no comparison with NaN holds.
    // The tolerance is half a unit of the fourth decimal: 23.46123 is printed as 23.4612, which is
    // 0.00003 off.
    const bool found = std::any_of(seen.begin(), seen.end(), [&](double v) {
      return v == value || std::fabs(v - value) <= 0.00005;  // printed with four decimals
    });
    EXPECT_TRUE(found) << modem << ": " << value << " was never printed";
  }
  std::string check;
  // A shell pipeline ends with the status of its last command, so this is promtool's verdict on
  // the format of the metrics.
  EXPECT_EQ(
      Shell("curl -s --max-time 5 http://" + target + "/metrics | promtool check metrics", &check),
      0)
      << check;
  // Prometheus is stopped first, so the monitor is still there for its last scrapes.
  EXPECT_EQ(prometheus.process->Stop(20000), 0);
  EXPECT_EQ(monitor.Stop(), 0);
}

}
