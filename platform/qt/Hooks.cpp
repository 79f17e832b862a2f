// The backend's hook points (platform/qt/Hooks.h), empty until a test fills them in.
#include "platform/qt/Hooks.h"

namespace plat::qt {

Hooks& TheHooks() {
  static auto* hooks = new Hooks();
  return *hooks;
}

const char*& CurrentCursor() {
  static const char* name = "IDC_ARROW";
  return name;
}

}  // namespace plat::qt
