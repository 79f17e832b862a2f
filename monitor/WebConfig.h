#pragma once
// Who may scrape the monitor: its web configuration file (--web.config.file), in the format
// the Prometheus exporters read:
//   tls_server_config:
//     cert_file: server.crt             # PEM; the certificate chain, the server's first
//     key_file: server.key              # PEM, not encrypted
//     client_auth_type: RequireAndVerifyClientCert   # or NoClientCert (the default),
//                                       # VerifyClientCertIfGiven
//     client_ca_file: ca.crt            # PEM; the CAs a client certificate must chain to
//     min_version: TLS12                # TLS10 .. TLS13 (default TLS12)
//     max_version: TLS13                # (default TLS13)
//   basic_auth_users:
//     alice: $2y$10$...                 # a bcrypt hash ($2y$, $2b$; htpasswd -nBC 10 alice)
// Relative paths are read from the file's folder. An empty file, or a tls_server_config
// without cert_file and key_file, serves plain HTTP; no users, no authentication. Keys the
// format has but this server does not take (cipher_suites, curve_preferences,
// http_server_config, ...) are refused by name, as is any other key, so that no setting is
// silently ignored. The files are read, and the key checked against the certificate, when the
// configuration is read: a bad one is refused at start, at the line that names it.
#include <map>
#include <string>

namespace monitor {

enum class ClientAuth {
  kNone,              // NoClientCert: no certificate asked for
  kVerifyIfGiven,     // VerifyClientCertIfGiven: one given must chain to client_ca_file
  kRequireAndVerify,  // RequireAndVerifyClientCert: no request is answered without one
};

struct WebConfig {
  bool tls = false;
  std::string certPem;      // the chain, as read from cert_file
  std::string keyPem;       // a secret: never printed
  std::string clientCaPem;  // empty without client_ca_file
  ClientAuth clientAuth = ClientAuth::kNone;
  int minVersion = 12;  // 10 .. 13 for TLS10 .. TLS13
  int maxVersion = 13;
  std::map<std::string, std::string> users;  // name -> bcrypt hash

  // The GnuTLS priority string of the versions allowed.
  std::string Priorities() const;
};

// Reads the configuration from its text; paths relative to `folder`. False with
// "line N: what" in *error.
bool ParseWebConfig(const std::string& text, const std::string& folder, WebConfig* out,
                    std::string* error);

// Reads the file at path. False with "PATH: line N: what" (or "PATH: cannot read") in *error.
bool ReadWebConfig(const std::string& path, WebConfig* out, std::string* error);

}
