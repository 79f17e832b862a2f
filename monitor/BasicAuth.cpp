#include "monitor/BasicAuth.h"

#include <crypt.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace monitor {

namespace {

// Enough for every user and password a fleet's scrapers use; an overflow only costs one more
// bcrypt each.
constexpr std::size_t kMaxKnown = 1024;

// The cost of a bcrypt hash "$2y$10$...", 10 when it cannot be read.
int CostOf(const std::string& hash) {
  if (hash.size() < 7 || hash[6] != '$') return 10;
  return std::atoi(hash.substr(4, 2).c_str());
}

// crypt's output for the password under `setting`, "" when crypt refuses.
std::string Crypt(const std::string& password, const std::string& setting) {
  auto data = std::make_unique<crypt_data>();
  const char* hashed = crypt_rn(password.c_str(), setting.c_str(), data.get(), sizeof *data);
  std::string result = hashed != nullptr ? hashed : "";
  // The work area held the password.
  gnutls_memset(data.get(), 0, sizeof *data);
  return result;
}

}  // namespace

bool SameInConstantTime(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    differ |= static_cast<unsigned char>(a[k] ^ b[k]);
  }
  return differ == 0;
}

BasicAuth::BasicAuth(std::map<std::string, std::string> configured) : users(std::move(configured)) {
  int cost = 4;
  for (const auto& [user, hash] : users) cost = std::max(cost, CostOf(hash));
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting,
                       sizeof setting) != nullptr) {
    dummySetting = setting;
  }
  (void)gnutls_rnd(GNUTLS_RND_KEY, key.data(), key.size());
}

BasicAuth::Digest BasicAuth::DigestOf(const std::string& user, const std::string& password) const {
  // The user cannot hold ':' (the configuration refuses it), so user ':' password is one pair.
  const std::string pair = user + ":" + password;
  Digest digest{};
  (void)gnutls_hmac_fast(GNUTLS_MAC_SHA256, key.data(), key.size(), pair.data(), pair.size(),
                         digest.data());
  return digest;
}

bool BasicAuth::Known(const std::string& user, const std::string& password) const {
  const Digest digest = DigestOf(user, password);
  std::lock_guard<std::mutex> hold(lock);
  return known.count(digest) > 0;
}

bool BasicAuth::Check(const std::string& user, const std::string& password) {
  const auto found = users.find(user);
  if (found == users.end()) {
    (void)Crypt(password, dummySetting);  // the same work as a configured user's
    return false;
  }
  const std::string hashed = Crypt(password, found->second);
  if (hashed.empty() || !SameInConstantTime(hashed, found->second)) return false;
  const Digest digest = DigestOf(user, password);
  std::lock_guard<std::mutex> hold(lock);
  if (known.size() >= kMaxKnown) known.clear();
  known.insert(digest);
  return true;
}

}
