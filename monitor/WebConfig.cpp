/*
 * Reads the web server's configuration, its TLS settings and its users, from a YAML text and
 * checks it before any of it is used. ReadWebConfig loads the file and finds its folder;
 * ParseWebConfig hands each top-level section to ReadTls or ReadUsers, which fill a local
 * WebConfig. Whatever they refuse is thrown as Refused and turned into an error text with its
 * line, so the caller's configuration changes only when the whole text was accepted. Priorities
 * later turns the version range into a GnuTLS priority string.
 */
#include "monitor/WebConfig.h"

#include <crypt.h>
#include <gnutls/gnutls.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "monitor/YamlSubset.h"

namespace monitor {

namespace {

// Thrown while the configuration is read, with the line it concerns.
struct Refused {
  // The line in the configuration text, which ParseWebConfig puts before the message.
  int line;
  std::string what;
};

// Keys of the exporters' format that this server does not take.
const char* const kUnsupportedTls[] = {"cipher_suites",
                                       "curve_preferences",
                                       "prefer_server_cipher_suites",
                                       "client_allowed_sans",
                                       "cert",
                                       "key"};

bool ReadWhole(const std::string& path, std::string* out) {
  std::error_code ignored;
  // Opening a directory as a stream can succeed on Linux, so it is refused first. If the test
  // itself fails it answers false, and the opening below decides.
  if (std::filesystem::is_directory(path, ignored)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// The reference points into the node, so it is good only as long as the node is. The key serves
// the message alone.
const std::string& Scalar(const std::string& key, const YamlNode& node) {
  if (node.kind != YamlNode::kScalar) throw Refused{node.line, key + ": needs a value"};
  return node.scalar;
}

// Gives 10 to 13 for TLS 1.0 to 1.3, numbers that can be compared and that Priorities takes apart
// again.
int TlsVersion(const std::string& key, const YamlNode& node) {
  const std::string& text = Scalar(key, node);
  for (int v = 10; v <= 13; ++v) {
    if (text == "TLS" + std::to_string(v)) return v;
  }
  throw Refused{node.line, key + ": not TLS10, TLS11, TLS12 or TLS13: " + text};
}

ClientAuth ClientAuthOf(const YamlNode& node) {
  const std::string& text = Scalar("client_auth_type", node);
  // A key with an empty value counts as NoClientCert.
  if (text == "NoClientCert" || text.empty()) return ClientAuth::kNone;
  if (text == "VerifyClientCertIfGiven") return ClientAuth::kVerifyIfGiven;
  if (text == "RequireAndVerifyClientCert") return ClientAuth::kRequireAndVerify;
  // These are valid names in the exporters' format, so they get a message of their own instead of
  // the one for unknown words.
  if (text == "RequestClientCert" || text == "RequireAnyClientCert") {
    throw Refused{node.line, "client_auth_type: " + text +
                                 " is not taken: a client certificate that is not verified "
                                 "proves nothing (use RequireAndVerifyClientCert)"};
  }
  throw Refused{node.line,
                "client_auth_type: not NoClientCert, VerifyClientCertIfGiven or "
                "RequireAndVerifyClientCert: " +
                    text};
}

// A named file's text, read relative to the configuration's folder.
std::string FileOf(const std::string& key, const YamlNode& node, const std::string& folder) {
  const std::string& name = Scalar(key, node);
  // An empty name counts as relative and so leads to the folder itself, which ReadWhole refuses as
  // a directory.
  const bool relative = name[0] != '/' && !folder.empty();
  // With the folder /etc/monitor, tls/web.pem becomes /etc/monitor/tls/web.pem; a folder that ends
  // in a slash, as the root does, gets no second one.
  const std::string path = !relative ? name : folder + (folder.back() == '/' ? "" : "/") + name;
  std::string text;
  if (!ReadWhole(path, &text)) throw Refused{node.line, key + ": cannot read " + path};
  return text;
}

using Credentials = std::unique_ptr<gnutls_certificate_credentials_st,
                                    decltype(&gnutls_certificate_free_credentials)>;

// The pointer is null when the library could not allocate, and callers test for that; unique_ptr
// does not call its deleter on null.
Credentials NewCredentials() {
  gnutls_certificate_credentials_t made = nullptr;
  if (gnutls_certificate_allocate_credentials(&made) != GNUTLS_E_SUCCESS) made = nullptr;
  return {made, &gnutls_certificate_free_credentials};
}

// Nothing is copied: the datum points into the text, which must outlive it. The cast is there
// because gnutls_datum_t has no const pointer, not to allow writing.
gnutls_datum_t Datum(const std::string& text) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
          static_cast<unsigned>(text.size())};
}

// The certificate and key as the TLS library will take them: PEM, and the key the
// certificate's own.
void CheckKeyPair(const WebConfig& config, int keyLine) {
  // These credentials serve the check alone and are freed on return, also when it throws.
  Credentials credentials = NewCredentials();
  if (!credentials) throw Refused{keyLine, "key_file: the TLS library cannot start"};
  const gnutls_datum_t cert = Datum(config.certPem);
  const gnutls_datum_t key = Datum(config.keyPem);
  const int result = gnutls_certificate_set_x509_key_mem2(credentials.get(), &cert, &key,
                                                          GNUTLS_X509_FMT_PEM, nullptr, 0);
  if (result < 0) {
    throw Refused{keyLine, std::string("cert_file and key_file: ") + gnutls_strerror(result)};
  }
}

void CheckClientCas(const WebConfig& config, int line) {
  Credentials credentials = NewCredentials();
  if (!credentials) throw Refused{line, "client_ca_file: the TLS library cannot start"};
  const gnutls_datum_t cas = Datum(config.clientCaPem);
  const int count =
      gnutls_certificate_set_x509_trust_mem(credentials.get(), &cas, GNUTLS_X509_FMT_PEM);
  // The library returns how many certificates it took. Zero is no error to it, but would leave no
  // authority to verify a client against, so it is refused as well.
  if (count < 0) throw Refused{line, std::string("client_ca_file: ") + gnutls_strerror(count)};
  if (count == 0) throw Refused{line, "client_ca_file: holds no PEM certificate"};
}

void ReadTls(const YamlNode& section, const std::string& folder, WebConfig* out) {
  if (section.kind == YamlNode::kNull) return;
  if (section.kind != YamlNode::kMap) {
    throw Refused{section.line, "tls_server_config: needs keys under it"};
  }
  // A line of 0 means the key was not seen; the others are kept for the messages of the checks
  // after the loop.
  int certLine = 0;
  int keyLine = 0;
  int caLine = 0;
  int authLine = 0;
  // The loop judges each key by itself. Rules that join several keys wait until it ends, so the
  // order of the keys in the file does not matter.
  for (const auto& [key, node] : section.entries) {
    for (const char* unsupported : kUnsupportedTls) {
      if (key == unsupported) {
        throw Refused{node.line, "tls_server_config: " + key + ": not supported here"};
      }
    }
    if (key == "cert_file") {
      out->certPem = FileOf(key, node, folder);
      certLine = node.line;
    } else if (key == "key_file") {
      out->keyPem = FileOf(key, node, folder);
      keyLine = node.line;
    } else if (key == "client_ca_file") {
      out->clientCaPem = FileOf(key, node, folder);
      caLine = node.line;
    } else if (key == "client_auth_type") {
      out->clientAuth = ClientAuthOf(node);
      authLine = node.line;
    } else if (key == "min_version") {
      out->minVersion = TlsVersion(key, node);
    } else if (key == "max_version") {
      out->maxVersion = TlsVersion(key, node);
    } else {
      throw Refused{node.line, "tls_server_config: unknown key: " + key};
    }
  }
  if (certLine == 0 && keyLine == 0) {
    // Client certificate settings have no effect without TLS, so they are refused rather than
    // dropped in silence.
    if (caLine != 0 || authLine != 0) {
      throw Refused{section.line,
                    "tls_server_config: client certificates need cert_file and "
                    "key_file"};
    }
    return;  // no TLS, as the exporters read such a section
  }
  if (certLine == 0) throw Refused{section.line, "tls_server_config: key_file without cert_file"};
  if (keyLine == 0) throw Refused{section.line, "tls_server_config: cert_file without key_file"};
  // A file that sets only one of the two is held against the other's default.
  if (out->minVersion > out->maxVersion) {
    throw Refused{section.line, "tls_server_config: min_version above max_version"};
  }
  // The reverse is accepted: a client_ca_file without verification passes, and its content is
  // still checked below.
  if (out->clientAuth != ClientAuth::kNone && caLine == 0) {
    throw Refused{authLine,
                  "client_auth_type: verifying a client certificate needs "
                  "client_ca_file"};
  }
  // Both files have been read by now, whichever key came first. tls is set last, once every check
  // has passed.
  CheckKeyPair(*out, keyLine);
  if (caLine != 0) CheckClientCas(*out, caLine);
  out->tls = true;
}

// A bcrypt hash as the system's crypt takes one: $2y$ or $2b$ (or the older $2a$), a cost
// and 53 characters of salt and hash.
bool IsBcrypt(const std::string& hash) {
  const bool prefix =
      hash.rfind("$2y$", 0) == 0 || hash.rfind("$2b$", 0) == 0 || hash.rfind("$2a$", 0) == 0;
  // 60 is the 7 characters of a start such as $2y$10$ and the 53 after it. crypt_checksalt then
  // asks the system's library whether it accepts the method and its settings.
  return prefix && hash.size() == 60 && crypt_checksalt(hash.c_str()) == CRYPT_SALT_OK;
}

void ReadUsers(const YamlNode& section, WebConfig* out) {
  // A section with nothing under it adds no users and is not an error.
  if (section.kind == YamlNode::kNull) return;
  if (section.kind != YamlNode::kMap) {
    throw Refused{section.line, "basic_auth_users: needs USER: HASH lines under it"};
  }
  for (const auto& [user, node] : section.entries) {
    // HTTP basic authentication sends USER:PASSWORD and splits it at the first colon, so a name
    // that holds one could never match.
    if (user.empty() || user.find(':') != std::string::npos) {
      throw Refused{node.line, "basic_auth_users: a user name is not empty and holds no ':'"};
    }
    const std::string& hash = Scalar("basic_auth_users: " + user, node);
    if (!IsBcrypt(hash)) {
      throw Refused{node.line, "basic_auth_users: " + user +
                                   ": not a bcrypt hash ($2y$ or $2b$, as htpasswd -nBC 10 "
                                   "USER makes)"};
    }
    out->users[user] = hash;
  }
}

}  // namespace

std::string WebConfig::Priorities() const {
  // Removes every version and then adds the range back, newest first: 12 to 13 gives
  // NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2.
  std::string priorities = "NORMAL:-VERS-ALL";
  for (int v = maxVersion; v >= minVersion; --v) {
    priorities += ":+VERS-TLS1." + std::to_string(v - 10);
  }
  return priorities;
}

bool ParseWebConfig(const std::string& text, const std::string& folder, WebConfig* out,
                    std::string* error) {
  YamlNode root;
  if (!ParseYamlSubset(text, &root, error)) return false;
  // Filled in place of *out, so that a refusal halfway leaves the caller's configuration as it
  // was.
  WebConfig config;
  try {
    for (const auto& [key, node] : root.entries) {
      if (key == "tls_server_config") {
        ReadTls(node, folder, &config);
      } else if (key == "basic_auth_users") {
        ReadUsers(node, &config);
      } else if (key == "http_server_config") {
        // Known to the exporters' format but not taken here, hence a message other than the one
        // for an unknown key.
        throw Refused{node.line, "http_server_config: not supported here"};
      } else {
        throw Refused{node.line, "unknown key: " + key};
      }
    }
  } catch (const Refused& refused) {
    *error = "line " + std::to_string(refused.line) + ": " + refused.what;
    return false;
  }
  *out = std::move(config);
  return true;
}

bool ReadWebConfig(const std::string& path, WebConfig* out, std::string* error) {
  std::string text;
  if (!ReadWhole(path, &text)) {
    *error = path + ": cannot read";
    return false;
  }
  // File names in the configuration are relative to this folder: web.yml gives ".", /web.yml gives
  // "/", and /etc/monitor/web.yml gives /etc/monitor.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  if (!ParseWebConfig(text, folder, out, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}
