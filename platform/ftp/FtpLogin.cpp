/*
 * Settles the login in two steps: the caller's values, or the built-in ones where the caller gives
 * none, go into the output buffers first, and text values from the settings key then overwrite
 * built-in ones. With the defaults in place beforehand, a missing key or value leaves them
 * standing. Each copy is cut to kMaxLoginBytes, terminator included.
 */
#include "platform/ftp/FtpLogin.h"

#include <cstring>

#include "platform/Registry.h"

namespace plat {

namespace {

constexpr char kSettingsKey[] = "SOFTWARE\\Halvik\\Savro";
constexpr char kUserValue[] = "FtpUser";
constexpr char kPasswordValue[] = "FtpPassword";

// Copies text into out (kMaxLoginBytes), cut to fit.
void CopyText(const char* text, char* out) {
  std::size_t length = 0;
  while (length < kMaxLoginBytes - 1 && text[length] != '\0') ++length;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

// A text value of the key into out; false when it is absent or not text.
bool ReadText(HKEY key, const char* name, char* out) {
  DWORD type = REG_NONE;
  BYTE data[kMaxLoginBytes] = {};
  // One byte is held back so that the terminator written below has room even when the stored value
  // comes without one.
  DWORD size = sizeof data - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != 0 || type != REG_SZ) {
    return false;
  }
  data[size < sizeof data ? size : sizeof data - 1] = 0;
  CopyText(reinterpret_cast<const char*>(data), out);
  std::memset(data, 0, sizeof data);
  return true;
}

}  // namespace

void ResolveFtpLogin(const char* user, const char* password, char* userOut, char* passwordOut) {
  // Naming the built-in user outright counts the same as naming none.
  const bool builtInUser = user == nullptr || std::strcmp(user, kBuiltInFtpUser) == 0;
  const bool builtInPassword = password == nullptr;
  CopyText(builtInUser ? kBuiltInFtpUser : user, userOut);
  CopyText(builtInPassword ? "" : password, passwordOut);
  if (!builtInUser && !builtInPassword) return;

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != 0) return;
  if (builtInUser) ReadText(key, kUserValue, userOut);
  if (builtInPassword) ReadText(key, kPasswordValue, passwordOut);
  RegCloseKey(key);
}

}  // namespace plat
