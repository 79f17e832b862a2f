/*
 * Reads the two deadlines from the registry and puts them either into a session's options or into
 * a timeouts structure, passing over a value that reads as 0 so that the default stands.
 */
#include "link/LinkSettings.h"

#include <cstdint>

#include "foundation/CRegistry.h"

namespace {

// One value, read on its own so that a bad one does not cost the other; 0 when absent.
std::uint32_t ReadValue(const char* name) {
  // Opening the key is inside the try as well, so a failure of either step that throws reads as 0.
  try {
    CRegistry registry(0, kSettingsKey);
    return registry.GetDword(name);
  } catch (...) {
    return 0;
  }
}

void ApplyValue(plat::HINTERNET session, const char* name, DWORD option) {
  const std::uint32_t value = ReadValue(name);
  if (value != 0) plat::InternetSetOptionA(session, option, &value, sizeof value);
}

}  // namespace

void ApplyLinkSettings(plat::HINTERNET session) {
  ApplyValue(session, kConnectTimeoutValue, plat::INTERNET_OPTION_LOGIN_DEADLINE_MS);
  ApplyValue(session, kFetchTimeoutValue, plat::INTERNET_OPTION_FETCH_DEADLINE_MS);
}

void ReadLinkDeadlines(plat::FtpTimeouts* timeouts) {
  const std::uint32_t login = ReadValue(kConnectTimeoutValue);
  const std::uint32_t fetch = ReadValue(kFetchTimeoutValue);
  // A larger value would not fit the int; it is skipped and the caller's timeout stays.
  if (login != 0 && login <= 0x7FFFFFFFu) timeouts->loginMs = static_cast<int>(login);
  if (fetch != 0 && fetch <= 0x7FFFFFFFu) timeouts->fetchMs = static_cast<int>(fetch);
}
