// savro-monitor reloading its modems file on SIGHUP, watched from both sides: its lines and
// metrics, and the simulated modems' own record of each read (which session it came on).
// Modems added start within a couple of intervals, removed and renamed ones stop and their
// series go, the others go on with the same session and the same frame numbering; a file
// that cannot be read on reload changes nothing but the reload metric.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "FleetSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

// The value of an unlabelled sample, or -1.
double Sample(const std::string& body, const std::string& name) {
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + " ", 0) == 0) return std::stod(line.substr(name.size() + 1));
  }
  return -1;
}

bool Watched(const std::string& body, const std::string& modem) {
  return body.find("savro_modem_up{modem=\"" + modem + "\"}") != std::string::npos;
}

// The index of the first frame of `modem` at or after `from` (the end when there is none).
std::size_t FirstFrameOf(const std::vector<FleetLine>& frames, const std::string& modem,
                         std::size_t from) {
  for (std::size_t k = from; k < frames.size(); ++k) {
    if (frames[k].modem == modem) return k;
  }
  return frames.size();
}

// The index of the last frame of `modem` before `before` (0 when there is none).
std::size_t LastFrameOf(const std::vector<FleetLine>& frames, const std::string& modem,
                        std::size_t before) {
  for (std::size_t k = before; k > 0; --k) {
    if (frames[k - 1].modem == modem) return k - 1;
  }
  return 0;
}

// The frames of `modem` after index `after` and before index `before`.
long FramesBetween(const std::vector<FleetLine>& frames, const std::string& modem,
                   std::size_t after, std::size_t before) {
  long count = 0;
  for (std::size_t k = after + 1; k < before && k < frames.size(); ++k)
    count += frames[k].modem == modem;
  return count;
}

void WriteModems(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << "\n";
}

TEST(FleetReload, SighupStartsAddedModemsStopsRemovedOnesAndKeepsTheOthersSessions) {
  TempDir dir;
  SimFleet sim(dir.path, 5, {"--arrivals"});
  ASSERT_EQ(sim.addresses.size(), 5u);
  const auto& a = sim.addresses;
  const std::string file = dir.path + "/watched.txt";
  WriteModems(file, {a[0] + " sim-1", a[1] + " sim-2", a[2] + " sim-3", a[3] + " fourth"});
  const std::string err = dir.path + "/err.txt";
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--modems", file, "--interval-ms",
                        "500", "--metrics-listen", "127.0.0.1:0"},
                       err);
  MonitorAndSim both{monitor, *sim.process, {}, {}};
  ASSERT_TRUE(both.Until(
      [&] {
        return both.FramesOf("sim-1") >= 2 && both.FramesOf("sim-2") >= 2 &&
               both.FramesOf("sim-3") >= 2 && both.FramesOf("fourth") >= 2;
      },
      30000))
      << ReadWhole(err);
  const int port = MonitorPort(err);
  ASSERT_GT(port, 0);
  std::string body = ScrapeMetrics(port);
  ASSERT_TRUE(Watched(body, "sim-3") && Watched(body, "fourth")) << body;
  EXPECT_EQ(Sample(body, "savro_config_last_reload_successful"), 1.0) << body;
  const double loadedAt = Sample(body, "savro_config_last_reload_success_timestamp_seconds");

  // sim-3 goes, sim-4 is renamed, sim-5 comes; sim-1 and sim-2 stay as they are.
  WriteModems(file, {"# after the reload", a[0] + " sim-1", a[3] + " renamed", a[1] + " sim-2",
                     a[4] + " sim-5"});
  const std::size_t sent = both.frames.size();
  ASSERT_EQ(::kill(monitor.Pid(), SIGHUP), 0);
  ASSERT_TRUE(both.Until([&] { return both.FramesOf("sim-5", sent) >= 1; }, 30000))
      << ReadWhole(err);
  // Told by the order of the lines, which a slow reader of them cannot change: the first
  // frame of the added modem came within about two intervals of the last of a removed one
  // (the reload came between them), so a modem that stayed gave at most three frames between.
  const std::size_t firstAdded = FirstFrameOf(both.frames, "sim-5", sent);
  const std::size_t lastRemoved = LastFrameOf(both.frames, "sim-3", firstAdded);
  EXPECT_LE(FramesBetween(both.frames, "sim-1", lastRemoved, firstAdded), 3);
  EXPECT_LE(FramesBetween(both.frames, "sim-2", lastRemoved, firstAdded), 3);
  ASSERT_TRUE(both.Until(
      [&] {
        return both.FramesOf("sim-5") >= 3 && both.FramesOf("renamed") >= 3 &&
               both.FramesOf("sim-1", sent) >= 4;
      },
      30000));
  const std::string told = ReadWhole(err);
  EXPECT_NE(told.find("savro-monitor: reloaded: " + file + ": 2 added, 2 removed, 2 unchanged\n"),
            std::string::npos)
      << told;
  // A fetch under way when the signal came may still have ended; nothing after the reload,
  // which came before the added modem's first frame.
  EXPECT_EQ(both.FramesOf("sim-3", firstAdded), 0);
  EXPECT_EQ(both.FramesOf("fourth", firstAdded), 0);
  body = ScrapeMetrics(port);
  EXPECT_FALSE(Watched(body, "sim-3")) << body;
  EXPECT_FALSE(Watched(body, "fourth")) << body;
  EXPECT_TRUE(Watched(body, "sim-5") && Watched(body, "renamed")) << body;
  EXPECT_EQ(Sample(body, "savro_config_last_reload_successful"), 1.0) << body;
  EXPECT_GE(Sample(body, "savro_config_last_reload_success_timestamp_seconds"), loadedAt);
  // The modems that stayed: one session each from the start, their frames numbered on.
  EXPECT_EQ(both.SessionsOf("sim-1"), std::set<int>{1});
  EXPECT_EQ(both.SessionsOf("sim-2"), std::set<int>{1});
  EXPECT_EQ(both.SessionsOf("sim-4"), (std::set<int>{1, 2})) << "a new name, a new session";
  for (const char* modem : {"sim-1", "sim-2", "sim-5", "renamed"}) {
    long expected = 1;
    for (const FleetLine& f : both.frames) {
      if (f.modem == modem) {
        EXPECT_EQ(f.frame, expected++) << modem;
      }
    }
  }

  // A file that cannot be read changes nothing but the reload metric.
  WriteModems(file, {a[0] + " sim-1 three words", a[4] + " sim-5"});
  const std::size_t broken = both.frames.size();
  ASSERT_EQ(::kill(monitor.Pid(), SIGHUP), 0);
  const std::string refused = "savro-monitor: reload failed: --modems: " + file +
                              ": line 1: expected ADDRESS [NAME] [user=USER], found 4 words; "
                              "the 4 modems watched stay as they were\n";
  ASSERT_TRUE(both.Until([&] { return ReadWhole(err).find(refused) != std::string::npos; }, 30000))
      << ReadWhole(err);
  ASSERT_TRUE(both.Until(
      [&] {
        return both.FramesOf("sim-1", broken) >= 3 && both.FramesOf("sim-2", broken) >= 3 &&
               both.FramesOf("renamed", broken) >= 3 && both.FramesOf("sim-5", broken) >= 3;
      },
      30000));
  body = ScrapeMetrics(port);
  EXPECT_EQ(Sample(body, "savro_config_last_reload_successful"), 0.0) << body;
  for (const char* modem : {"sim-1", "sim-2", "renamed", "sim-5"}) {
    EXPECT_TRUE(Watched(body, modem)) << modem;
  }
  EXPECT_EQ(both.SessionsOf("sim-1"), std::set<int>{1});
  EXPECT_EQ(both.SessionsOf("sim-5"), std::set<int>{1});

  // Put right, the next reload succeeds and changes no modem.
  WriteModems(file, {a[0] + " sim-1", a[3] + " renamed", a[1] + " sim-2", a[4] + " sim-5"});
  ASSERT_EQ(::kill(monitor.Pid(), SIGHUP), 0);
  ASSERT_TRUE(both.Until(
      [&] {
        return ReadWhole(err).find(": 0 added, 0 removed, 4 unchanged\n") != std::string::npos;
      },
      30000))
      << ReadWhole(err);
  body = ScrapeMetrics(port);
  EXPECT_EQ(Sample(body, "savro_config_last_reload_successful"), 1.0) << body;
  std::string rest;
  EXPECT_EQ(monitor.Signal(SIGTERM, &rest, 10000), 0);
}

}  // namespace
