#include "link/LinkSettings.h"

#include <cstdint>

#include "foundation/CRegistry.h"

namespace {

// One value, read on its own so that a bad one does not cost the other.
void ApplyValue(plat::HINTERNET session, const char* name, DWORD option) {
  std::uint32_t value = 0;
  try {
    CRegistry registry(0, kSettingsKey);
    value = registry.GetDword(name);
  } catch (...) {
    return;
  }
  if (value != 0) plat::InternetSetOptionA(session, option, &value, sizeof value);
}

}  // namespace

void ApplyLinkSettings(plat::HINTERNET session) {
  ApplyValue(session, kConnectTimeoutValue, plat::INTERNET_OPTION_LOGIN_DEADLINE_MS);
  ApplyValue(session, kFetchTimeoutValue, plat::INTERNET_OPTION_FETCH_DEADLINE_MS);
}
