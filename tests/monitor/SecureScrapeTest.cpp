// A real Prometheus scrapes the monitor over TLS, with a client certificate and basic auth,
// as an operator sets them up: certificates made by openssl, the hash by htpasswd, the
// monitor's web configuration and Prometheus's scrape job side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "HttpTestSupport.h"
#include "RealPrometheus.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Gives the JSON answer of an instant query, or "" when curl fails, so that the polling loop
// simply tries again. The query API itself is plain HTTP on loopback; TLS is used only between
// Prometheus and the monitor.
std::string Query(int port, const std::string& expression) {
  const CurlResult result =
      Curl({"--max-time", "5", "-G", "http://127.0.0.1:" + std::to_string(port) + "/api/v1/query",
            "--data-urlencode", "query=" + expression});
  return result.status == 0 ? result.out : "";
}

TEST(SecureScrape, PrometheusScrapesOverTlsWithAClientCertificateAndBasicAuth) {
  if (!RealPrometheus::Installed() || !TestCertificates::Installed()) {
    GTEST_SKIP() << "prometheus, openssl or htpasswd is not installed (scripts/setup.sh)";
  }
  TempDir dir;
  TestCertificates certs(dir.path);
  ASSERT_TRUE(certs.ok);
  // The monitor gets only the hash, while Prometheus's job below holds the plain password. Both
  // must come from the same name and password, or each scrape is refused.
  const std::string hash = BcryptHash("prometheus", "scrape-secret");
  ASSERT_FALSE(hash.empty());
  // The certificate files are named without a folder; web.yml is written to the same folder that
  // the certificates were made for.
  const std::string web = dir.Write("web.yml",
                                    "tls_server_config:\n"
                                    "  cert_file: server.crt\n"
                                    "  key_file: server.key\n"
                                    "  client_auth_type: RequireAndVerifyClientCert\n"
                                    "  client_ca_file: ca.crt\n"
                                    "basic_auth_users:\n"
                                    "  prometheus: " +
                                        hash + "\n");
  // A simulated modem gives the monitor something to measure. The system picks its port, so its
  // address must be read before the monitor can be started with it.
  ChildProcess sim({BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0", "--quiet",
                    "--exit-with-parent"});
  const std::string modem = ListeningAddress(sim);
  ASSERT_FALSE(modem.empty());
  // An interval of 300 ms is shorter than Prometheus's scrape interval of 1 s, so the measurements
  // do not hold up the test.
  MonitorService monitor(
      {"--metrics-listen", "127.0.0.1:0", "--web.config.file", web, "--interval-ms", "300", modem});
  ASSERT_GT(monitor.port, 0);

  // These lines continue the scrape job, hence the indentation by four spaces. The ca_file lets
  // Prometheus verify the monitor's certificate; the cert_file and key_file are what
  // RequireAndVerifyClientCert demands of the client.
  const std::string job =
      "    scheme: https\n"
      "    tls_config:\n"
      "      ca_file: " +
      certs.caCert +
      "\n"
      "      cert_file: " +
      certs.clientCert +
      "\n"
      "      key_file: " +
      certs.clientKey +
      "\n"
      "    basic_auth:\n"
      "      username: prometheus\n"
      "      password: scrape-secret\n";
  RealPrometheus prometheus(dir.path, monitor.address, job);
  ASSERT_GT(prometheus.port, 0);
  ASSERT_TRUE(prometheus.process->Running());
  // Waits, at most 60 s, for the first scrapes to be queryable.
  const std::string series = "\"modem\":\"" + modem + "\"";
  std::string result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    result = Query(prometheus.port, "savro_evm_db");
    if (result.find(series) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // between polls of the API
  }
  EXPECT_NE(result.find(series), std::string::npos) << result;
  // Prometheus sets `up` to 1 only for a target whose last scrape succeeded, and the comparison
  // drops the series otherwise, so finding the job's label is enough.
  EXPECT_NE(
      Query(prometheus.port, "up{job=\"savro-monitor\"} == 1").find("\"job\":\"savro-monitor\""),
      std::string::npos)
      << "the target is up";
  EXPECT_EQ(prometheus.process->Stop(20000), 0);
  EXPECT_EQ(monitor.process->Stop(), 0);
}

}
