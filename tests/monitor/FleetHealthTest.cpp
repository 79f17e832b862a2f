// Liveness and readiness as Prometheus answers for itself, on a scripted clock: healthy while
// the polling loop turns (and before its first turn), 503 once it has stood still; ready only
// once told how to know and every modem had its first attempt, and then for good. Read over
// HTTP by curl, with the landing page beside them.
#include <gtest/gtest.h>

#include <atomic>

#include "HttpTestSupport.h"
#include "monitor/Exposition.h"
#include "monitor/FleetHealth.h"
#include "monitor/HttpServer.h"
#include "monitor/LandingPage.h"

using monitor::FleetHealth;

namespace {

// Scripted clocks, read by the server's thread too.
struct Clocks {
  std::atomic<std::int64_t> monotonic{5000};
  std::atomic<std::int64_t> wall{1797760800000};
  // Both lambdas hold `this`, so the Clocks must outlive the FleetHealth made from it and stay
  // where it is; each test therefore declares its clocks first.
  FleetHealth Health() {
    return FleetHealth([this] { return monotonic.load(); }, [this] { return wall.load(); });
  }
};

TEST(FleetHealth, HealthyWhileTheLoopTurnsAndNotOnceItStandsStill) {
  Clocks clocks;
  FleetHealth health = clocks.Health();
  EXPECT_TRUE(health.Healthy()) << "starting";
  clocks.monotonic += 60000;
  EXPECT_TRUE(health.Healthy()) << "still starting: no cycle yet to have stopped";
  health.CycleEnded();
  // The limit itself counts as stuck: one millisecond short of kStuckMs still passes, and the next
  // one fails.
  clocks.monotonic += FleetHealth::kStuckMs - 1;
  EXPECT_TRUE(health.Healthy());
  clocks.monotonic += 1;
  EXPECT_FALSE(health.Healthy()) << "no cycle for kStuckMs";
  // Standing still is not remembered: one more cycle makes it healthy again, unlike readiness,
  // which never goes back.
  health.CycleEnded();
  EXPECT_TRUE(health.Healthy());
}

TEST(FleetHealth, ReadyOnceEveryModemWasAttemptedAndThenForGood) {
  Clocks clocks;
  FleetHealth health = clocks.Health();
  EXPECT_FALSE(health.Ready()) << "the modems are not known yet";
  bool attempted = false;
  // The condition refers to the local flag, so each change of the flag below shows what Ready()
  // makes of it.
  health.ReadyWhen([&attempted] { return attempted; });
  EXPECT_FALSE(health.Ready());
  attempted = true;
  EXPECT_TRUE(health.Ready());
  attempted = false;
  EXPECT_TRUE(health.Ready()) << "it stays ready";
}

TEST(FleetHealth, TheCyclesTimeIsASeriesOnceOneEnded) {
  Clocks clocks;
  FleetHealth health = clocks.Health();
  std::string text;
  {
    // The inner scope ends the writer before `text` is read.
    monitor::ExpositionWriter writer(&text);
    health.Write(writer);
  }
  EXPECT_EQ(text, "") << "no cycle yet, no series";
  // Only the wall clock is moved, by 250 ms, so the expected value must come from it:
  // 1797760800250 ms is written as 1797760800.25 s.
  clocks.wall = 1797760800250;
  health.CycleEnded();
  text.clear();
  {
    monitor::ExpositionWriter writer(&text);
    health.Write(writer);
  }
  EXPECT_NE(text.find("# TYPE savro_last_poll_cycle_timestamp_seconds gauge\n"
                      "savro_last_poll_cycle_timestamp_seconds 1797760800.25\n"),
            std::string::npos)
      << text;
}

// The endpoints over HTTP: their codes and bodies, HEAD too, and the landing page, which a
// later handler at / replaces.
TEST(FleetHealth, EndpointsAnswerAsPrometheusDoesBesideTheLandingPage) {
  // The clocks, the health and the flag are declared before the server, so they are destroyed
  // after it and its thread never outlasts what the handlers read.
  Clocks clocks;
  FleetHealth health = clocks.Health();
  std::atomic<bool> attempted{false};
  monitor::HttpServer server;
  health.ServeOn(server);
  monitor::LandingPage page;
  // The markup characters are there on purpose, for the escaping checks on the page below.
  page.version = "1.2.3+git.4.abc1234 <b>&</b>";
  page.ServeOn(server);
  // Port 0 lets the system pick a free port, so the base URL can be built only after Start(), from
  // the address the server reports.
  plat::ListenAddress listen;
  std::string error;
  ASSERT_TRUE(plat::ParseListenAddress("127.0.0.1:0", &listen, &error));
  ASSERT_TRUE(server.Start(listen, nullptr, &error)) << error;
  const std::string base = "http://" + server.Address();
  // The body is thrown away and curl prints just the status code, so the result compares as a
  // plain string such as "503".
  const auto status = [&](const std::string& path) {
    return Curl({"-o", "/dev/null", "-w", "%{http_code}", base + path}).out;
  };
  EXPECT_EQ(Curl({base + "/-/healthy"}).out, "savro-monitor is Healthy.\n");
  EXPECT_EQ(status("/-/ready"), "503");
  EXPECT_EQ(Curl({base + "/-/ready"}).out, "Service Unavailable\n");
  // Given while the server is already running: the answer stays 503, now because the condition is
  // false rather than because there is none.
  health.ReadyWhen([&attempted] { return attempted.load(); });
  EXPECT_EQ(status("/-/ready"), "503");
  attempted = true;
  EXPECT_EQ(status("/-/ready"), "200");
  EXPECT_EQ(Curl({base + "/-/ready"}).out, "savro-monitor is Ready.\n");
  // A cycle has to end first, since before the first one the health counts as starting and no
  // passing of time would bring the 503.
  health.CycleEnded();
  clocks.monotonic += FleetHealth::kStuckMs;
  EXPECT_EQ(status("/-/healthy"), "503");
  // With -I curl sends HEAD and prints the headers; rfind() from position 0 finds the text only at
  // the very start.
  EXPECT_EQ(Curl({"-I", base + "/-/healthy"}).out.rfind("HTTP/1.1 503", 0), 0u);

  // With -i the headers come before the body in the output, so one request serves the checks of
  // both, and the searches for unwanted text cover both too.
  const CurlResult landing = Curl({"-i", base + "/"});
  EXPECT_EQ(landing.out.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(landing.out.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  for (const char* part :
       {"<title>savro-monitor</title>", "Version 1.2.3+git.4.abc1234 &lt;b&gt;&amp;&lt;/b&gt;",
        "<a href=\"/metrics\">", "<a href=\"/-/healthy\">", "<a href=\"/-/ready\">"}) {
    EXPECT_NE(landing.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(landing.out.find("<b>"), std::string::npos) << "every text escaped";
  EXPECT_EQ(landing.out.find("<script"), std::string::npos);
  EXPECT_EQ(landing.out.find("http://"), std::string::npos) << "nothing from another host";
}

TEST(LandingPage, AnotherHandlerAtTheRootTakesItsPlace) {
  monitor::HttpServer server;
  monitor::LandingPage().ServeOn(server);
  // The second registration of the same path wins; both are made before Start().
  server.Handle("/", [](const monitor::HttpRequest&) {
    monitor::HttpResponse response;
    response.body = "the web view\n";
    return response;
  });
  plat::ListenAddress listen;
  std::string error;
  ASSERT_TRUE(plat::ParseListenAddress("127.0.0.1:0", &listen, &error));
  ASSERT_TRUE(server.Start(listen, nullptr, &error)) << error;
  EXPECT_EQ(Curl({"http://" + server.Address() + "/"}).out, "the web view\n");
}

TEST(LandingPage, EscapesEveryText) {
  // All five special characters are covered, and the ampersands of the entities themselves must
  // not be escaped a second time.
  EXPECT_EQ(monitor::EscapeHtml("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
  monitor::LandingPage page;
  page.title = "<x>";
  // The address goes into a quoted attribute, where a bare quote would end it early, so it needs
  // the same escaping as the text.
  page.links = {{"/a?b=\"c\"", "A & B"}};
  const std::string html = page.Html();
  EXPECT_NE(html.find("<title>&lt;x&gt;</title>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"/a?b=&quot;c&quot;\">A &amp; B</a>"), std::string::npos) << html;
}

}  // namespace
