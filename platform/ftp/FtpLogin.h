#pragma once
// The login the client uses. The modem's own is built in (user "rdx7310", no password); a
// modem set up with other credentials is reached by putting "FtpUser" and/or "FtpPassword"
// (text values) under HKEY_LOCAL_MACHINE\SOFTWARE\Halvik\Savro in the settings store. They
// replace the built-in login only: a caller that names a user other than the built-in one,
// or a password, keeps its own. The password is never logged or shown.
#include <cstddef>

namespace plat {

inline constexpr char kBuiltInFtpUser[] = "rdx7310";
inline constexpr std::size_t kMaxLoginBytes = 256;

// Fills user and password (zero-terminated, at most kMaxLoginBytes - 1 characters each).
void ResolveFtpLogin(const char* user, const char* password, char* userOut, char* passwordOut);

}  // namespace plat
