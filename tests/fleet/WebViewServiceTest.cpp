// savro-monitor --web against simulated modems, read by curl: the web view is served beside
// /metrics only when asked for, takes "/" then, follows the fleet as the lines do, and stands
// under the same web configuration (basic auth) as the scrape.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FleetSupport.h"
#include "HttpTestSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Four tests run the monitor as a child process beside simulated modems and judge it from outside:
// curl fetches single replies, while a StreamingGet held open collects the events that the fleet
// or a reload causes. The fifth checks only how the command line is refused. Status links curl's
// output to the checks: it needs a reply printed with -i, whose text starts with the status line,
// and reads the digits after the nine characters of "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives
// 404. Any other start, empty output included, gives 0, which no check expects.
int Status(const CurlResult& result) {
  return result.out.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(result.out.c_str() + 9) : 0;
}

TEST(WebViewService, WithoutWebNothingOfTheViewIsServed) {
  TempDir dir;
  SimFleet fleet(dir.path, 1);
  ASSERT_EQ(fleet.addresses.size(), 1u);
  // Port 0 lets the kernel pick a free port, so the URLs below are built from the address the
  // monitor reports.
  MonitorService monitor(
      {"--metrics-listen", "127.0.0.1:0", "--interval-ms", "200", "--modems", fleet.modemsFile});
  ASSERT_FALSE(monitor.address.empty());
  const std::string base = "http://" + monitor.address;
  for (const char* path : {"/api/v1/modems", "/api/v1/events", "/api/v1/modems/sim-1",
                           "/modems/sim-1", "/assets/fleet.js", "/assets/palette.js"}) {
    EXPECT_EQ(Status(Curl({"-si", base + path})), 404) << path;
  }
  // The landing page keeps "/".
  const CurlResult root = Curl({"-si", base + "/"});
  EXPECT_EQ(Status(root), 200);
  // The fleet page's title must be absent and the landing page's link present, since a status of
  // 200 alone fits both pages.
  EXPECT_EQ(root.out.find("Savro fleet"), std::string::npos);
  EXPECT_NE(root.out.find("<a href=\"/metrics\">"), std::string::npos) << root.out;
  EXPECT_EQ(Status(Curl({"-si", base + "/metrics"})), 200);
}

TEST(WebViewService, WithWebTheFleetPageIsAtTheRootAndTheApiFollowsTheFleet) {
  TempDir dir;
  SimFleet fleet(dir.path, 3);
  ASSERT_EQ(fleet.addresses.size(), 3u);
  MonitorService monitor({"--metrics-listen", "127.0.0.1:0", "--web", "--interval-ms", "200",
                          "--modems", fleet.modemsFile});
  ASSERT_FALSE(monitor.address.empty());
  const std::string base = "http://" + monitor.address;
  const CurlResult root = Curl({"-si", base + "/"});
  EXPECT_EQ(Status(root), 200);
  EXPECT_NE(root.out.find("<title>Savro fleet</title>"), std::string::npos);
  EXPECT_EQ(root.out.find("<a href=\"/-/ready\">"), std::string::npos) << "the landing page";
  for (const char* path : {"/metrics", "/-/healthy"}) {
    EXPECT_EQ(Status(Curl({"-si", base + path})), 200) << path;
  }
  // Every modem up, with a frame, as its events say.
  StreamingGet events("127.0.0.1", monitor.port, "/api/v1/events");
  // The text looked for stops before the port, which differs from run to run; the full addresses
  // are checked in the list below.
  for (const char* name : {"sim-1", "sim-2", "sim-3"}) {
    EXPECT_TRUE(events.ReadUntil(
        std::string("{\"modem\":\"") + name + "\",\"address\":\"127.0.0.1:", 10000))
        << name << events.Received().substr(0, 300);
  }
  EXPECT_TRUE(events.ReadUntil("\"state\":\"up\",\"up\":true", 10000));
  const std::string modems = Curl({"-s", base + "/api/v1/modems"}).out;
  for (const std::string& address : fleet.addresses) {
    EXPECT_NE(modems.find("\"address\":\"" + address + "\""), std::string::npos) << address;
  }
  EXPECT_EQ(Status(Curl({"-si", base + "/api/v1/modems/sim-2/frame.bin"})), 200);
  // Fetched again without -i, so that the output is the body alone and its size is the frame's.
  EXPECT_EQ(Curl({"-s", base + "/api/v1/modems/sim-2/frame.bin"}).out.size(), 2050u);
  // One process simulates the whole fleet. The stream opened earlier stays open, so the change has
  // to arrive on it as an event.
  fleet.process->Stop();
  EXPECT_TRUE(events.ReadUntil("\"state\":\"failing\"", 10000)) << "the fleet went away";
}

// A reload of the modems file: the removed modem's followers are told it is gone and the API
// no longer has it; the added one is followed, listed and served from its first frame on.
TEST(WebViewService, TheApiFollowsAReloadOfTheModemsFile) {
  TempDir dir;
  SimFleet fleet(dir.path, 3);
  ASSERT_EQ(fleet.addresses.size(), 3u);
  const auto& a = fleet.addresses;
  const std::string modems = dir.path + "/watched.txt";
  // A list of the test's own, so that it can be rewritten: the third modem already runs but is not
  // named yet. The temporary stream closes at the end of the statement, so the file is complete
  // before the monitor starts.
  std::ofstream(modems) << a[0] << " sim-1\n" << a[1] << " sim-2\n";
  MonitorService monitor(
      {"--metrics-listen", "127.0.0.1:0", "--web", "--interval-ms", "200", "--modems", modems});
  ASSERT_FALSE(monitor.address.empty());
  const std::string base = "http://" + monitor.address;
  StreamingGet events("127.0.0.1", monitor.port, "/api/v1/events");
  for (const char* name : {"sim-1", "sim-2"}) {
    EXPECT_TRUE(events.ReadUntil(std::string("{\"modem\":\"") + name + "\",", 10000)) << name;
  }
  // Taken before the file changes: searches from this offset cannot match the events of the first
  // list, and the two below pass in whichever order theirs arrive.
  const std::size_t before = events.Received().size();
  std::ofstream(modems) << a[0] << " sim-1\n" << a[2] << " sim-3\n";
  const std::string reloaded =
      "savro-monitor: reloaded: " + modems + ": 1 added, 1 removed, 1 unchanged";
  ASSERT_TRUE(monitor.Reload(reloaded)) << reloaded;
  EXPECT_TRUE(events.ReadUntil("event: removed\ndata: {\"modem\":\"sim-2\"}", 10000, before))
      << events.Received().substr(before, 600);
  EXPECT_TRUE(events.ReadUntil("{\"modem\":\"sim-3\",\"address\":\"" + a[2], 10000, before));
  // The offset is now the end of what has been received, past the event just matched, so only a
  // further event of sim-3 will do.
  EXPECT_TRUE(events.ReadUntil("\"modem\":\"sim-3\"", 10000, events.Received().size()))
      << "sim-3 followed past its first event";
  const std::string listed = Curl({"-s", base + "/api/v1/modems"}).out;
  EXPECT_NE(listed.find("\"address\":\"" + a[2] + "\""), std::string::npos) << listed;
  EXPECT_EQ(listed.find("sim-2"), std::string::npos) << listed;
  EXPECT_EQ(Status(Curl({"-si", base + "/api/v1/modems/sim-2"})), 404);
  EXPECT_EQ(Status(Curl({"-si", base + "/api/v1/modems/sim-3"})), 200);
}

TEST(WebViewService, TheWebViewAsksForTheLoginTheScrapeAsksFor) {
  if (!TestCertificates::Installed()) GTEST_SKIP() << "htpasswd is not installed (apache2-utils)";
  TempDir dir;
  SimFleet fleet(dir.path, 1);
  const std::string web = dir.path + "/web.yml";
  std::ofstream(web) << "basic_auth_users:\n  operator: " << BcryptHash("operator", "noc", 5)
                     << "\n";
  MonitorService monitor({"--metrics-listen", "127.0.0.1:0", "--web", "--web.config.file", web,
                          "--interval-ms", "200", "--modems", fleet.modemsFile});
  ASSERT_FALSE(monitor.address.empty());
  const std::string base = "http://" + monitor.address;
  // Each path is tried with no login and with a known user's wrong password. A refused event
  // stream ends with its reply, so curl can ask for it here.
  for (const char* path : {"/", "/modems/sim-1", "/assets/fleet.js", "/api/v1/modems",
                           "/api/v1/events", "/api/v1/modems/sim-1/frame.bin"}) {
    EXPECT_EQ(Status(Curl({"-si", base + path})), 401) << path;
    EXPECT_EQ(Status(Curl({"-si", "-u", "operator:wrong", base + path})), 401) << path;
  }
  // Without these two, a server that refused everybody would pass the loop above.
  EXPECT_EQ(Status(Curl({"-si", "-u", "operator:noc", base + "/"})), 200);
  EXPECT_EQ(Status(Curl({"-si", "-u", "operator:noc", base + "/api/v1/modems"})), 200);
}

TEST(WebViewService, WebIsAServiceOption) {
  std::string out;
  // The shell takes the program as $0 and the rest as $@, and joins standard error to the output
  // that is read. Because of exec, the exit status is the monitor's own.
  ChildProcess monitor({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                        BuiltProgram("tools/savro-monitor"), "--web", "127.0.0.1:2121"});
  EXPECT_EQ(monitor.Finish(&out, 10000), 64);
  EXPECT_NE(out.find("savro-monitor: --web: only with --metrics-listen"), std::string::npos) << out;
}

}
