// Modems that each want a login of their own (user= in the modems file, the password from a
// credentials file that only its owner may read), beside modems on the settings' login; and
// a modem whose frames turn into another model's, told once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "FleetSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Runs the built simulator and monitor as child processes and judges them by frame lines, exit
// status, standard error and metrics. StartSim lets the system pick a loopback port, so a test has
// to ask ListeningAddress for the address before it can name that modem to the monitor. A TempDir
// holds each test's files, and the waits have time limits, so a silent child fails the test
// instead of hanging it.
std::unique_ptr<ChildProcess> StartSim(const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0",
                                   "--quiet", "--exit-with-parent"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return std::make_unique<ChildProcess>(argv);
}

TEST(FleetLogin, EachModemLogsInWithItsOwnUserAndPassword) {
  TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> sim;
    const char* line;  // after the address
  } modems[] = {
      {"alice-modem", {"--user", "alice", "--password", "a pass#1 "}, "alice-modem user=alice"},
      {"bob-modem", {"--user", "bob"}, "bob-modem user=bob"},
      {"plain", {}, "plain"},
      {"keyed", {"--password", "s3cret"}, "keyed"},
      {"wrong", {"--user", "eve", "--password", "right-one"}, "wrong user=eve"},
  };
  // Filled in step with modems, so that addresses[4] below is the address of the modem named
  // wrong.
  std::vector<std::unique_ptr<ChildProcess>> sims;
  std::vector<std::string> addresses;
  std::ofstream file(dir.path + "/modems.txt");
  for (const auto& m : modems) {
    sims.push_back(StartSim(m.sim));
    addresses.push_back(ListeningAddress(*sims.back()));
    ASSERT_FALSE(addresses.back().empty()) << m.name;
    file << addresses.back() << " " << m.line << "\n";
  }
  // Closed here so that the buffered lines are in the file before the monitor opens it.
  file.close();
  // The password is all that follows the first space or tab: alice's keeps its inner space, its #
  // and its trailing space. bob-modem names a user but has no entry, and the last entry names a
  // modem that is not in the modems file; neither may stop the run.
  const std::string credentials = dir.Write("credentials",
                                            "# modem password\n"
                                            "alice-modem a pass#1 \n"
                                            "keyed\ts3cret\n"
                                            "wrong not-the-right-one\n"
                                            "another-shards-modem zzz\n");
  // The mode is set outright because a new file's mode depends on the umask, and the monitor
  // refuses a file that others may read.
  ASSERT_EQ(::chmod(credentials.c_str(), 0600), 0);
  const std::string err = dir.path + "/err.txt";
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--modems", dir.path + "/modems.txt",
                        "--credentials", credentials, "--interval-ms", "50"},
                       err);
  std::vector<std::string> lines;
  std::map<std::string, int> frames;
  // Kept outside the predicate, which runs again as lines come in, so that each line is counted
  // once.
  std::size_t parsed = 0;
  // The result is only checked after the monitor has been stopped, so that a failure can show its
  // complete standard error.
  const bool all = ReadUntil(monitor, &lines, 30000, [&] {
    for (; parsed < lines.size(); ++parsed) {
      FleetLine f;
      if (ParseFleetLine(lines[parsed], false, &f)) ++frames[f.modem];
    }
    const bool refused = ReadWhole(err).find("wrong: reason: " + addresses[4] +
                                             ": login refused") != std::string::npos;
    return refused && frames["alice-modem"] >= 2 && frames["bob-modem"] >= 2 &&
           frames["plain"] >= 2 && frames["keyed"] >= 2;
  });
  std::string rest;
  EXPECT_EQ(monitor.Signal(SIGTERM, &rest, 10000), 0);
  const std::string told = ReadWhole(err);
  EXPECT_TRUE(all) << told;
  EXPECT_EQ(frames["wrong"], 0);
  // Two of these are just the beginnings of their passwords, so a password printed cut short or
  // without its trailing space is found too.
  for (const char* secret : {"a pass", "s3cret", "not-the-right", "zzz"}) {
    EXPECT_EQ(told.find(secret), std::string::npos) << "a password on standard error:\n" << told;
    for (const std::string& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

TEST(FleetLogin, RefusesACredentialsFileOthersMayRead) {
  TempDir dir;
  const std::string modems = dir.Write("modems.txt", "127.0.0.1:2121 one user=op\n");
  const std::string credentials = dir.Write("credentials", "one s3cret\n");
  // The modes open the file to group and others, to the group alone and to others alone, so a
  // check that looked at one set of bits would fail here.
  for (const mode_t mode : {0644, 0640, 0604}) {
    ASSERT_EQ(::chmod(credentials.c_str(), mode), 0);
    ChildProcess monitor(
        {BuiltProgram("tools/savro-monitor"), "--modems", modems, "--credentials", credentials},
        dir.path + "/err.txt");
    std::string out;
    EXPECT_EQ(monitor.Finish(&out, 10000), 64) << std::oct << mode;
    // Four digits with a leading zero, as in 0640. The cast is there because %o takes an unsigned
    // int, while the width of mode_t depends on the platform.
    char shown[8];
    std::snprintf(shown, sizeof shown, "%04o", static_cast<unsigned>(mode));
    EXPECT_EQ(ReadWhole(dir.path + "/err.txt"),
              "savro-monitor: --credentials: " + credentials + ": permissions " + shown +
                  " let others than its owner read or write it (chmod 600 " + credentials +
                  ")\nTry 'savro-monitor --help'.\n");
  }
}

// One modem with a login of its own is watched as a fleet: it needs the login the window's
// way does not give.
TEST(FleetLogin, OneModemWithItsOwnLoginIsWatched) {
  TempDir dir;
  std::unique_ptr<ChildProcess> sim = StartSim({"--user", "alice", "--password", "pw"});
  const std::string address = ListeningAddress(*sim);
  ASSERT_FALSE(address.empty());
  const std::string modems = dir.Write("modems.txt", address + " one user=alice\n");
  const std::string credentials = dir.Write("credentials", "one pw\n");
  ASSERT_EQ(::chmod(credentials.c_str(), 0600), 0);
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--modems", modems, "--credentials",
                        credentials, "--count", "2", "--interval-ms", "20"},
                       dir.path + "/err.txt");
  std::string out;
  ASSERT_EQ(monitor.Finish(&out, 20000), 0) << ReadWhole(dir.path + "/err.txt");
  // A search with rfind from position 0 matches only at the start of the text. The name in the
  // first column marks the fleet's line form.
  EXPECT_EQ(out.rfind("one\t1\t", 0), 0u) << out;
  EXPECT_NE(out.find("\none\t2\t"), std::string::npos) << out;
}

// The simulated modem turns from an RDX-7310 into a PTV-380 after three frames: one line says
// so, with both models and the address, and the modem's counter shows one change.
TEST(FleetIdentity, AModemThatTurnsIntoAnotherModelIsToldOnce) {
  TempDir dir;
  std::unique_ptr<ChildProcess> sim =
      StartSim({"--model", "RDX-7310", "--turn-into", "PTV-380", "--turn-after", "3"});
  const std::string address = ListeningAddress(*sim);
  ASSERT_FALSE(address.empty());
  const std::string err = dir.path + "/err.txt";
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--interval-ms", "50",
                        "--metrics-listen", "127.0.0.1:0", address},
                       err);
  std::vector<std::string> lines;
  // Eight lines cover the three frames before the turn and at least five after it, enough for a
  // notice repeated at each frame to show up.
  ASSERT_TRUE(ReadUntil(monitor, &lines, 30000, [&] { return lines.size() >= 8; }))
      << ReadWhole(err);
  const int port = MonitorPort(err);
  ASSERT_GT(port, 0);
  // Scraped before the SIGTERM, since the endpoint ends with the process.
  const std::string body = ScrapeMetrics(port);
  std::string rest;
  EXPECT_EQ(monitor.Signal(SIGTERM, &rest, 10000), 0);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_NE(lines[k].find(k < 3 ? "\tRDX-7310\t" : "\tPTV-380\t"), std::string::npos) << lines[k];
  }
  // All of standard error is compared, so a second notice would fail the test. The modem was given
  // as a bare address, which therefore serves as its name and appears twice in the notice.
  EXPECT_EQ(ReadWhole(err), "savro-monitor: listening on 127.0.0.1:" + std::to_string(port) + "\n" +
                                address + ": model changed from RDX-7310 to PTV-380 at " + address +
                                "\n");
  // The newline belongs to the search: without it a count of 10 or 12 would match as well.
  EXPECT_NE(body.find("savro_modem_identity_changes_total{modem=\"" + address + "\"} 1\n"),
            std::string::npos)
      << body;
}

}  // namespace
