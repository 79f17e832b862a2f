/*
 * Makes windows for the dialog tests and resets the hooks around each test. A class is registered
 * on first use and its name remembered, so later windows of that name keep the first procedure.
 * The program's resources are registered once for the whole run.
 */
#include "tests/dialogs/DialogTestSupport.h"

#include <set>
#include <string>

#include "platform/TestHooks.h"
#include "resources/Resources.h"

HWND MakeTestWindow(const char* className, WNDPROC procedure, DWORD style) {
  static std::set<std::string> registered;
  if (!registered.count(className)) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleInstance();
    windowClass.lpszClassName = className;
    if (!RegisterClassExA(&windowClass)) return nullptr;
    registered.insert(className);
  }
  return CreateWindowExA(0, className, "", style, 0, 0, 400, 300, nullptr, nullptr,
                         GetModuleInstance(), nullptr);
}

void HookedTest::SetUp() {
  static const bool registered = (RegisterResources(), true);
  ASSERT_TRUE(registered);
  // The owner is a fixture member made before SetUp runs, so its failure shows here.
  ASSERT_NE(owner.window, nullptr);
  plat::test::ClearHooks();
}

void HookedTest::TearDown() { plat::test::ClearHooks(); }
