#pragma once
// The hooks of the context menu and the save dialog (set through platform/TestHooks.h).
#include <functional>

#include "platform/CommonDialogs.h"

namespace plat::qt {

void ClearShellHooks();
// Answers the save dialog when set.
const std::function<BOOL(OPENFILENAMEA&)>& FileSaveHook();

}  // namespace plat::qt
