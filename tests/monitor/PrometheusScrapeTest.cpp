// A real Prometheus scrapes the exporter: every modem's savro_evm_db reaches its query API
// with the value the exporter was given (+Inf included).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "RealPrometheus.h"
#include "platform/ftp/NetSocket.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Runs an instant query through curl and gives the JSON answer. -G with --data-urlencode puts the
// expression into the URL encoded, so braces, quotes and spaces survive. A curl that fails gives
// "", which the polling loops below take as "not yet"; an HTTP error status still gives its body,
// since curl exits with 0 for it.
std::string Query(int port, const std::string& expression) {
  ChildProcess curl({"/usr/bin/curl", "-s", "--max-time", "5", "-G",
                     "http://127.0.0.1:" + std::to_string(port) + "/api/v1/query",
                     "--data-urlencode", "query=" + expression});
  std::string body;
  return curl.Finish(&body, 10000) == 0 ? body : "";
}

// The search goes on one character after each find, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The exporter child serves three modems, north, south and ideal. Prometheus needs the child's
// address in its configuration, so the child is started first and its address read before
// Prometheus is.
TEST(PrometheusScrape, EveryModemsEvmReachesTheQueryApi) {
  if (!RealPrometheus::Installed()) {
    GTEST_SKIP() << "prometheus is not installed (Debian package prometheus; scripts/setup.sh)";
  }
  TempDir dir;
  ChildProcess exporter({BuiltProgram("tests/monitor/exporter_child")});
  const std::string target = ListeningAddress(exporter);
  ASSERT_FALSE(target.empty());
  RealPrometheus prometheus(dir.path, target);
  ASSERT_GT(prometheus.port, 0);
  ASSERT_TRUE(prometheus.process->Running());
  const int port = prometheus.port;
  // Waits, at most 60 s, for the first scrapes to be queryable.
  std::string result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    result = Query(port, "savro_evm_db");
    // Each series in the answer carries its name once, so three occurrences mean that all three
    // modems have arrived and not just the first.
    if (Count(result, "\"__name__\":\"savro_evm_db\"") == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // between polls of the API
  }
  ASSERT_EQ(Count(result, "\"__name__\":\"savro_evm_db\""), 3) << result;
  for (const char* expected : {"\"modem\":\"north\"},\"value\":[", "\"modem\":\"south\"}"}) {
    EXPECT_NE(result.find(expected), std::string::npos) << result;
  }
  // A comparison in PromQL filters: the series comes back with its labels only if its value is
  // 27.5, otherwise the result is empty. Finding the label therefore proves the value.
  EXPECT_NE(Query(port, "savro_evm_db{modem=\"north\"} == 27.5").find("\"modem\":\"north\""),
            std::string::npos);
  // The API writes a sample as a timestamp and a quoted value, which is why the text looked for
  // begins with the comma after the timestamp. The quotes also let +Inf through, which JSON has no
  // number for.
  EXPECT_NE(Query(port, "savro_evm_db{modem=\"south\"}").find(",\"14.25\"]"), std::string::npos);
  EXPECT_NE(Query(port, "savro_evm_db{modem=\"ideal\"}").find(",\"+Inf\"]"), std::string::npos);
  EXPECT_NE(Query(port, "savro_modem_up").find("\"modem\":\"ideal\""), std::string::npos);
  EXPECT_EQ(prometheus.process->Stop(20000), 0);
  EXPECT_EQ(exporter.Stop(), 0);
}

// An exposition of 3 000 modems (1.3 MB, compressed in many pieces side by side, since
// Prometheus asks for gzip) reaches the query API whole.
TEST(PrometheusScrape, ALargeCompressedExpositionArrivesWhole) {
  if (!RealPrometheus::Installed()) {
    GTEST_SKIP() << "prometheus is not installed (Debian package prometheus; scripts/setup.sh)";
  }
  TempDir dir;
  ChildProcess exporter({BuiltProgram("tests/monitor/exporter_child"), "3000"});
  const std::string target = ListeningAddress(exporter);
  ASSERT_FALSE(target.empty());
  RealPrometheus prometheus(dir.path, target);
  ASSERT_GT(prometheus.port, 0);
  std::string result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Prometheus does the counting, so the answer stays small. A scrape that lost modems or
    // changed their value of 20 gives a number below 3000, and the loop goes on until its
    // deadline.
    result = Query(prometheus.port, "count(savro_evm_db == 20)");
    if (result.find(",\"3000\"]") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // between polls of the API
  }
  EXPECT_NE(result.find(",\"3000\"]"), std::string::npos) << result;
  // The 3000 extra modems come on top of the three that the child serves without an argument.
  EXPECT_NE(Query(prometheus.port, "savro_modems").find(",\"3003\"]"), std::string::npos);
  // The simulated names count from 0, so sim-2999 is the last of them; its timestamp must keep its
  // milliseconds.
  EXPECT_NE(Query(prometheus.port, "savro_last_frame_timestamp_seconds{modem=\"sim-2999\"}")
                .find(",\"1797806242.122\"]"),
            std::string::npos);
  EXPECT_EQ(prometheus.process->Stop(20000), 0);
  EXPECT_EQ(exporter.Stop(), 0);
}

}
