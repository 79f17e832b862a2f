#pragma once
// The check of a user and password against the web configuration's bcrypt hashes, through
// the system's crypt (libxcrypt). A bcrypt check costs tens of milliseconds of CPU by design
// (about 65 ms at cost 10), so a successful one is remembered: the same user and password are
// then known at once. The memory holds a keyed hash (HMAC-SHA-256 under a key drawn at start)
// of the pair, never the password; a failed check is never remembered, so each wrong
// password costs its whole bcrypt. A user that is not configured costs a bcrypt all the same,
// so the time of an answer does not tell which users exist. Safe to use from any thread.
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace monitor {

class BasicAuth {
 public:
  explicit BasicAuth(std::map<std::string, std::string> users);

  bool Empty() const { return users.empty(); }
  // True when this pair passed a check before (no bcrypt).
  bool Known(const std::string& user, const std::string& password) const;
  // The whole check; a success is remembered.
  bool Check(const std::string& user, const std::string& password);

 private:
  using Digest = std::array<unsigned char, 32>;
  Digest DigestOf(const std::string& user, const std::string& password) const;

  std::map<std::string, std::string> users;
  std::string dummySetting;  // a bcrypt setting of the users' highest cost, for unknown users
  std::array<unsigned char, 32> key{};
  mutable std::mutex lock;
  std::set<Digest> known;
};

// Whether two strings are equal, in a time that depends on their lengths only.
bool SameInConstantTime(const std::string& a, const std::string& b);

}
