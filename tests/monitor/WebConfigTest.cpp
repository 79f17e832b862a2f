// The web configuration file: what it takes (certificates made by openssl, hashes by
// htpasswd, as an operator makes them), and every file it refuses, named by its line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "HttpTestSupport.h"
#include "monitor/WebConfig.h"
#include "tests/dialogs/TempDir.h"

using monitor::ClientAuth;
using monitor::WebConfig;

namespace {

// Binary mode keeps line endings as they are, so the result compares byte for byte with the PEM
// text in the configuration. A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder with the test certificates; skips the test when openssl is not installed.
#define NEED_CERTIFICATES(dir, certs)                                                        \
  if (!TestCertificates::Installed()) {                                                      \
    GTEST_SKIP() << "openssl or htpasswd is not installed (scripts/setup.sh installs them)"; \
  }                                                                                          \
  TempDir dir;                                                                               \
  TestCertificates certs(dir.path);                                                          \
  ASSERT_TRUE(certs.ok)

// The two names without a folder are found only if they are resolved against the folder of
// web.yml, because the test never changes its working directory. The CA is given by the path that
// the certificate helper reports.
TEST(WebConfig, ReadsTlsClientCertificatesAndUsersWithPathsFromItsFolder) {
  NEED_CERTIFICATES(dir, certs);
  const std::string hash = BcryptHash("alice", "secret", 4);
  ASSERT_FALSE(hash.empty());
  // The text mixes plain, double-quoted and single-quoted values on purpose: the quotes must be
  // gone from the stored values. It sets min_version alone, so the maxVersion of 13 checked below
  // is the default.
  const std::string path = dir.Write("web.yml",
                                     "# the monitor's web configuration\n"
                                     "tls_server_config:\n"
                                     "  cert_file: server.crt\n"
                                     "  key_file: \"server.key\"\n"
                                     "  client_auth_type: RequireAndVerifyClientCert\n"
                                     "  client_ca_file: " +
                                         certs.caCert +
                                         "\n"
                                         "  min_version: TLS13\n"
                                         "basic_auth_users:\n"
                                         "  alice: '" +
                                         hash +
                                         "'\n"
                                         "  bob: " +
                                         hash + "\n");
  WebConfig config;
  std::string error;
  ASSERT_TRUE(monitor::ReadWebConfig(path, &config, &error)) << error;
  EXPECT_TRUE(config.tls);
  EXPECT_EQ(config.certPem, ReadText(certs.serverCert));
  EXPECT_EQ(config.keyPem, ReadText(certs.serverKey));
  // The configuration holds the contents of the files, not their paths, so it is compared with
  // what the files contain.
  EXPECT_EQ(config.clientCaPem, ReadText(certs.caCert));
  EXPECT_EQ(config.clientAuth, ClientAuth::kRequireAndVerify);
  EXPECT_EQ(config.minVersion, 13);
  EXPECT_EQ(config.maxVersion, 13);
  ASSERT_EQ(config.users.size(), 2u);
  // The size is asserted first because operator[] would add an empty alice if she were missing.
  EXPECT_EQ(config.users["alice"], hash);
}

// Each text leaves both TLS and users off, even when the section heads are present. A min_version
// with no certificate does not switch TLS on.
TEST(WebConfig, AFileWithoutTlsOrUsersServesPlainHttpToAnyone) {
  for (const char* text : {"", "# nothing\n", "tls_server_config:\nbasic_auth_users: {}\n",
                           "tls_server_config:\n  min_version: TLS12\n"}) {
    WebConfig config;
    // Starting from true shows that parsing resets the field; with the default value a parser that
    // never wrote it could pass.
    config.tls = true;
    std::string error;
    ASSERT_TRUE(monitor::ParseWebConfig(text, ".", &config, &error)) << text << ": " << error;
    EXPECT_FALSE(config.tls) << text;
    EXPECT_TRUE(config.users.empty()) << text;
  }
}

TEST(WebConfig, RefusesABadFileAtTheLineThatIsWrong) {
  NEED_CERTIFICATES(dir, certs);
  // A real hash is needed for the truncated case below: bcrypt text is 60 characters long, so its
  // first 59 look right but are one short.
  const std::string hash = BcryptHash("alice", "secret", 4);
  const std::string tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"tls_config:\n", "line 1: unknown key: tls_config"},
      {"http_server_config:\n  http2: false\n", "line 1: http_server_config: not supported here"},
      {tls + "  cert_fil: x\n", "line 4: tls_server_config: unknown key: cert_fil"},
      {tls + "  cipher_suites: TLS_AES_128_GCM_SHA256\n",
       "line 4: tls_server_config: cipher_suites: not supported here"},
      {"tls_server_config:\n  cert_file: server.crt\n",
       "line 1: tls_server_config: cert_file without key_file"},
      {"tls_server_config:\n  key_file: server.key\n",
       "line 1: tls_server_config: key_file without cert_file"},
      {"tls_server_config:\n  client_ca_file: ca.crt\n",
       "line 1: tls_server_config: client certificates need cert_file and key_file"},
      {"tls_server_config:\n  cert_file: absent.crt\n  key_file: server.key\n",
       "line 2: cert_file: cannot read " + dir.path + "/absent.crt"},
      {"tls_server_config:\n  cert_file: server.crt\n  key_file: ca.crt\n",
       "line 3: cert_file and key_file: "},
      {"tls_server_config:\n  cert_file: server.crt\n  key_file: client.key\n",
       "line 3: cert_file and key_file: "},
      {tls + "  client_auth_type: RequireAndVerifyClientCert\n",
       "line 4: client_auth_type: verifying a client certificate needs client_ca_file"},
      {tls + "  client_auth_type: RequireAnyClientCert\n  client_ca_file: ca.crt\n",
       "line 4: client_auth_type: RequireAnyClientCert is not taken: a client certificate that "
       "is not verified proves nothing (use RequireAndVerifyClientCert)"},
      {tls + "  client_auth_type: Yes\n",
       "line 4: client_auth_type: not NoClientCert, VerifyClientCertIfGiven or "
       "RequireAndVerifyClientCert: Yes"},
      {tls + "  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: server.key\n",
       "line 5: client_ca_file: "},
      {tls + "  min_version: TLS14\n",
       "line 4: min_version: not TLS10, TLS11, TLS12 or TLS13: "
       "TLS14"},
      {tls + "  min_version: TLS13\n  max_version: TLS12\n",
       "line 1: tls_server_config: min_version above max_version"},
      {"tls_server_config: yes\n", "line 1: tls_server_config: needs keys under it"},
      {tls + "  key_file: server.key\n", "line 4: key_file given twice (first on line 3)"},
      {"basic_auth_users:\n  alice: secret\n",
       "line 2: basic_auth_users: alice: not a bcrypt hash ($2y$ or $2b$, as htpasswd -nBC 10 "
       "USER makes)"},
      {"basic_auth_users:\n  alice: $1$saltsalt$hashhashhashhashhash\n",
       "line 2: basic_auth_users: alice: not a bcrypt hash ($2y$ or $2b$, as htpasswd -nBC 10 "
       "USER makes)"},
      {"basic_auth_users:\n  alice: " + hash.substr(0, 59) + "\n",
       "line 2: basic_auth_users: alice: not a bcrypt hash ($2y$ or $2b$, as htpasswd -nBC 10 "
       "USER makes)"},
      {"basic_auth_users:\n  \"a:b\": " + hash + "\n",
       "line 2: basic_auth_users: a user name is not empty and holds no ':'"},
      {"basic_auth_users:\n  alice:\n", "line 2: basic_auth_users: alice: needs a value"},
      {"basic_auth_users: alice\n", "line 1: basic_auth_users: needs USER: HASH lines under it"},
      {"basic_auth_users:\n\talice: x\n", "line 2: a tab in the indentation (indent with spaces)"},
  };
  // The folder of the certificates is passed in, so the relative names resolve and a case fails
  // for its intended reason rather than for a missing file.
  for (const auto& c : cases) {
    WebConfig config;
    std::string error;
    EXPECT_FALSE(monitor::ParseWebConfig(c.text, dir.path, &config, &error)) << c.text;
    // Only the beginning is compared. Some expected texts stop after "cert_file and key_file: " or
    // "client_ca_file: ", as the reason that follows is not pinned here.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
  }
}

// ParseWebConfig reports a line only; ReadWebConfig puts the path in front of it. A file that
// cannot be read has no line, so its error is the path and the reason.
TEST(WebConfig, NamesItsFileInErrors) {
  TempDir dir;
  WebConfig config;
  std::string error;
  const std::string bad = dir.Write("web.yml", "basic_auth_users:\n  alice: plain\n");
  EXPECT_FALSE(monitor::ReadWebConfig(bad, &config, &error));
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(error.rfind(bad + ": line 2: basic_auth_users: alice: ", 0), 0u) << error;
  EXPECT_FALSE(monitor::ReadWebConfig(dir.path + "/absent.yml", &config, &error));
  EXPECT_EQ(error, dir.path + "/absent.yml: cannot read");
  // On Linux a folder can be opened as a stream and fails only when it is read, so a check of the
  // open alone would take it for an empty file, which is a valid configuration.
  EXPECT_FALSE(monitor::ReadWebConfig(dir.path, &config, &error)) << "a folder is no file";
  EXPECT_EQ(error, dir.path + ": cannot read");
}

// The string first removes all protocol versions and then adds back those from max down to min,
// both ends included. So 12 to 13 gives TLS1.3 and TLS1.2, and equal bounds give a single version.
TEST(WebConfig, TheVersionsBecomeTheTlsLibrarysPriorities) {
  const struct {
    int min, max;
    const char* priorities;
  } cases[] = {{12, 13, "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2"},
               {13, 13, "NORMAL:-VERS-ALL:+VERS-TLS1.3"},
               {10, 11, "NORMAL:-VERS-ALL:+VERS-TLS1.1:+VERS-TLS1.0"}};
  for (const auto& c : cases) {
    WebConfig config;
    config.minVersion = c.min;
    config.maxVersion = c.max;
    EXPECT_EQ(config.Priorities(), c.priorities);
  }
}

}
