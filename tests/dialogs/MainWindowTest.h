#pragma once
// A fixture with the program's main window and its CApp, the settings store in a file of the
// test's own, and every message box recorded instead of shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CApp.h"
#include "platform/TestHooks.h"
#include "tests/dialogs/TempDir.h"

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `drive` on the next modal dialog once it is up.
  void OnDialog(std::function<void(HWND dialog)> drive);
  std::string SettingsText() const;

  TempDir dir;
  std::string registryPath = dir.path + "/Savro.reg";
  HWND window = nullptr;
  CApp* app = nullptr;
  std::vector<plat::test::MessageBoxCall> boxes;
};
