#pragma once
// A virtual X display with a window manager, for the tests of this folder: Xvfb and openbox,
// started once before the window system is first used (DISPLAY names it, QT_QPA_PLATFORM is
// cleared) and stopped at the end. When either program is missing, every test skips and says
// why; scripts/setup.sh installs both, so CI runs them.
#include <gtest/gtest.h>

#include <string>

namespace xdesktop {

// Why there is no desktop; empty when there is one.
const std::string& Missing();
// The display's name, such as ":12".
const std::string& Display();
// Whether a shell command prints `wanted` within timeoutMs, asked again every few
// milliseconds.
bool Prints(const std::string& command, const std::string& wanted, int timeoutMs);

}  // namespace xdesktop

#define REQUIRE_DESKTOP()                                                  \
  do {                                                                     \
    if (!xdesktop::Missing().empty()) GTEST_SKIP() << xdesktop::Missing(); \
  } while (false)
