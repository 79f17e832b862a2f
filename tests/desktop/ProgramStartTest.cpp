// The program started on a display: a normal start prints nothing, not even Qt's notice
// that XDG_RUNTIME_DIR is unset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/desktop/XDesktop.h"
#include "tests/dialogs/TempDir.h"
#include "tests/link/ChildProcess.h"

namespace {

TEST(ProgramOnADesktop, ANormalStartPrintsNothing) {
  REQUIRE_DESKTOP();
  TempDir dir;
  const std::string errors = dir.path + "/stderr";
  setenv("SAVRO_REGISTRY", (dir.path + "/Savro.reg").c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  // Qt then makes a runtime folder of its own in the temporary folder: the test's, here.
  const char* tmp = std::getenv("TMPDIR");
  const std::string kept = tmp ? tmp : "";
  setenv("TMPDIR", dir.path.c_str(), 1);
  ChildProcess savro({SAVRO_PROGRAM}, errors);
  if (tmp) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_TRUE(savro.Running());
  EXPECT_TRUE(xdesktop::Prints("xwininfo -name Savro", "\"Savro\"", 10000))
      << "the window did not appear";
  std::string line;
  EXPECT_FALSE(savro.ReadLine(&line, 0)) << "printed: " << line;
  savro.Stop();
  unsetenv("SAVRO_REGISTRY");
  std::ifstream in(errors);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

}  // namespace
