// savro-monitor as a service follows the exporters' conventions: --format none prints no frame
// line, --log.format gives every line of standard error a time and a level, /metrics carries
// the build, the process and the loop beside the modems (and promtool passes it), the landing
// page names the version, and /-/ready answers 503 until every modem had its first attempt,
// and 200 from then on, through a reload that adds modems.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "FleetSupport.h"
#include "HttpTestSupport.h"
#include "SavroVersion.h"
#include "tests/dialogs/TempDir.h"

namespace {

TEST(ServiceEndpoints, FormatNonePrintsNoFrameLineAndNothingElseChanges) {
  TempDir dir;
  SimFleet sim(dir.path, 2);
  ASSERT_EQ(sim.addresses.size(), 2u);
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--modems", sim.modemsFile, "--count",
                        "3", "--interval-ms", "50", "--format", "none", "--header"},
                       dir.path + "/err.txt");
  std::string out;
  EXPECT_EQ(monitor.Finish(&out, 30000), 0);
  EXPECT_EQ(out, "") << "no line a frame, no header";
  EXPECT_EQ(ReadWhole(dir.path + "/err.txt"), "");
}

// Every line of standard error a logfmt record with its time and level; the events of a
// service's life at info (listening, started, the modems up, stopped).
TEST(ServiceEndpoints, EveryLineOfALogfmtRunHasItsTimeAndLevel) {
  TempDir dir;
  SimFleet sim(dir.path, 3);
  ASSERT_EQ(sim.addresses.size(), 3u);
  MonitorService monitor({"--modems", sim.modemsFile, "--metrics-listen", "127.0.0.1:0", "--format",
                          "none", "--log.format", "logfmt", "--log.level", "debug"});
  ASSERT_GT(monitor.port, 0);
  std::vector<std::string> lines;
  int frames = 0;
  for (std::string line; frames < 6 && monitor.process->ReadLine(&line, 20000);) {
    lines.push_back(line);
    frames += line.find(" level=debug msg=frame ") != std::string::npos;
  }
  ASSERT_EQ(frames, 6);
  std::string rest;
  EXPECT_EQ(monitor.process->Signal(SIGTERM, &rest, 10000), 0);
  std::istringstream after(rest);
  for (std::string line; std::getline(after, line);) lines.push_back(line);

  const std::regex record(
      R"(ts=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=(debug|info|warn|error) msg=\S.*)");
  int up = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, record)) << line;
    up += line.find(" level=info msg=\"modem up\" modem=") != std::string::npos;
  }
  EXPECT_EQ(up, 3);
  const auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has(" level=info msg=started version=" SAVRO_VERSION " modems=3"));
  EXPECT_TRUE(has(" level=info msg=stopped status=0"));
}

int StatusOf(const std::string& url) {
  return std::atoi(Curl({"-o", "/dev/null", "-w", "%{http_code}", url}).out.c_str());
}

TEST(ServiceEndpoints, ReadyOnceEveryModemHadItsFirstAttemptAndHealthyThroughout) {
  TempDir dir;
  std::filesystem::create_directories(dir.path + "/answering");
  std::filesystem::create_directories(dir.path + "/slow");
  SimFleet answering(dir.path + "/answering", 1);
  // A modem that sends its frame a byte every 500 ms: its first fetch lasts until its
  // deadline, a minute, unless the test ends it sooner by stopping the modem.
  auto slow = std::make_unique<SimFleet>(dir.path + "/slow", 1,
                                         std::vector<std::string>{"--trickle-ms", "500"});
  ASSERT_EQ(answering.addresses.size(), 1u);
  ASSERT_EQ(slow->addresses.size(), 1u);
  const std::string modems = dir.path + "/modems.txt";
  std::ofstream(modems) << answering.addresses[0] << " answering\n"
                        << slow->addresses[0] << " slow\n";
  MonitorService monitor(
      {"--modems", modems, "--metrics-listen", "127.0.0.1:0", "--timeout-ms", "60000"});
  ASSERT_GT(monitor.port, 0);
  const std::string base = "http://" + monitor.address;

  // The answering modem has its frames while the silent one still waits.
  std::string metrics;
  const auto going = [&metrics] {
    return SampleValue(metrics, "savro_frames_total{modem=\"answering\"}") >= 1 &&
           SampleValue(metrics, "savro_modem_up{modem=\"slow\"}") == 1;
  };
  for (int k = 0; k < 200 && !going(); ++k) {
    metrics = Curl({base + "/metrics"}).out;
    std::string line;
    (void)monitor.process->ReadLine(&line, 100);  // between scrapes
  }
  ASSERT_TRUE(going()) << "the answering modem has frames, the slow one is fetching\n" << metrics;
  EXPECT_EQ(StatusOf(base + "/-/ready"), 503);
  EXPECT_EQ(Curl({base + "/-/ready"}).out, "Service Unavailable\n");
  EXPECT_EQ(StatusOf(base + "/-/healthy"), 200);

  EXPECT_EQ(slow->process->Stop(10000), 0);  // the fetch under way fails at once
  slow.reset();
  int ready = 0;
  for (int k = 0; k < 200 && ready != 200; ++k) {
    ready = StatusOf(base + "/-/ready");
    std::string line;
    if (ready != 200) (void)monitor.process->ReadLine(&line, 100);
  }
  EXPECT_EQ(ready, 200);
  EXPECT_EQ(Curl({base + "/-/ready"}).out, "savro-monitor is Ready.\n");
  EXPECT_EQ(Curl({base + "/-/healthy"}).out, "savro-monitor is Healthy.\n");
  const std::string page = Curl({base + "/"}).out;
  EXPECT_NE(page.find("Version " SAVRO_VERSION), std::string::npos) << page;
  EXPECT_NE(page.find("<a href=\"/metrics\">"), std::string::npos);

  // Ready stays ready, as Prometheus does through a reload of its own: a reload that adds a
  // modem whose first fetch is under way, and removes the one that failed, leaves it 200.
  std::filesystem::create_directories(dir.path + "/late");
  SimFleet late(dir.path + "/late", 1, {"--trickle-ms", "500"});
  ASSERT_EQ(late.addresses.size(), 1u);
  std::ofstream(modems) << answering.addresses[0] << " answering\n"
                        << late.addresses[0] << " late\n";
  const std::string reloaded =
      "savro-monitor: reloaded: " + modems + ": 1 added, 1 removed, 1 unchanged";
  ASSERT_TRUE(monitor.Reload(reloaded)) << reloaded;
  const auto fetching = [&metrics] {
    return SampleValue(metrics, "savro_modem_up{modem=\"late\"}") == 1;
  };
  for (int k = 0; k < 200 && !fetching(); ++k) {
    metrics = Curl({base + "/metrics"}).out;
    std::string line;
    if (!fetching()) (void)monitor.process->ReadLine(&line, 100);
  }
  ASSERT_TRUE(fetching()) << metrics;
  EXPECT_EQ(SampleValue(metrics, "savro_frames_total{modem=\"late\"}"), 0) << metrics;
  EXPECT_EQ(SampleValue(metrics, "savro_modems"), 2) << metrics;
  EXPECT_EQ(SampleValue(metrics, "savro_modem_up{modem=\"slow\"}"), -1) << "removed";
  EXPECT_EQ(StatusOf(base + "/-/ready"), 200);
  EXPECT_EQ(monitor.process->Stop(10000), 0);
}

// The whole exposition of a service: the build as --version says it, the process's series,
// the loop's last cycle and the fleet's, all of which promtool passes.
TEST(ServiceEndpoints, TheExpositionCarriesTheBuildTheProcessAndTheLoop) {
  TempDir dir;
  SimFleet sim(dir.path, 2);
  ASSERT_EQ(sim.addresses.size(), 2u);
  MonitorService monitor({"--modems", sim.modemsFile, "--metrics-listen", "127.0.0.1:0"});
  ASSERT_GT(monitor.port, 0);
  const std::string url = "http://" + monitor.address + "/metrics";
  std::string metrics;
  for (int k = 0; k < 200 && SampleValue(metrics, "savro_fleet_fetch_duration_seconds_count") < 2;
       ++k) {
    metrics = Curl({url}).out;
    std::string line;
    (void)monitor.process->ReadLine(&line, 100);
  }
  ASSERT_GE(SampleValue(metrics, "savro_fleet_fetch_duration_seconds_count"), 2) << metrics;
  const std::string build = "savro_monitor_build_info{revision=\"";
  const std::size_t at = metrics.find(build);
  ASSERT_NE(at, std::string::npos) << metrics;
  const std::size_t quote = metrics.find('"', at + build.size());
  EXPECT_TRUE(std::regex_match(metrics.substr(at + build.size(), quote - at - build.size()),
                               std::regex("[0-9a-f]{7,}|unknown")));
  EXPECT_EQ(metrics.substr(quote, metrics.find('\n', quote) - quote),
            "\",version=\"" SAVRO_VERSION "\"} 1");
  EXPECT_EQ(SampleValue(metrics, "savro_modems"), 2);
  const double now = static_cast<double>(std::time(nullptr));
  EXPECT_NEAR(SampleValue(metrics, "savro_last_poll_cycle_timestamp_seconds"), now, 60);
  EXPECT_NEAR(SampleValue(metrics, "process_start_time_seconds"), now, 600);
  EXPECT_GT(SampleValue(metrics, "process_resident_memory_bytes"), 1 << 20);
  EXPECT_GT(SampleValue(metrics, "process_virtual_memory_bytes"), 1 << 20);
  EXPECT_GT(SampleValue(metrics, "process_open_fds"), 5);
  EXPECT_GT(SampleValue(metrics, "process_max_fds"), 64);
  EXPECT_GE(SampleValue(metrics, "process_cpu_seconds_total"), 0);
  EXPECT_EQ(SampleValue(metrics, "savro_fleet_fetch_failures_total{reason=\"refused\"}"), 0);
  EXPECT_TRUE(SampleValues(metrics, "savro_fetch_failures_total").empty())
      << "no failure yet, no per-modem failure series";
  if (access("/usr/bin/promtool", X_OK) == 0) {
    const CurlResult checked = Curl({url, "-o", dir.path + "/metrics.txt"});
    ASSERT_EQ(checked.status, 0);
    std::string said;
    EXPECT_EQ(Shell("/usr/bin/promtool check metrics < '" + dir.path + "/metrics.txt' 2>&1", &said),
              0)
        << said;
    EXPECT_EQ(said, "");
  }
  EXPECT_EQ(monitor.process->Stop(10000), 0);
}

}  // namespace
