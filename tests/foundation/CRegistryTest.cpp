#include "foundation/CRegistry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/WinException.h"

namespace fs = std::filesystem;

namespace {

class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("savro-reg-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = dir / "sub" / "Savro.reg";
    ::setenv("SAVRO_REGISTRY", path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SAVRO_REGISTRY");
    fs::remove_all(dir);
  }
  void WriteFile(const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::string ReadFile() {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  template <typename F>
  std::string ThrownText(F f) {
    try {
      f();
    } catch (const WinException& e) {
      return e.message;
    }
    return "(nothing thrown)";
  }

  fs::path dir;
  fs::path path;
};

const char kKeyed[] =
    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"
    "\"DataFile\"=dword:00000005\n\"ImageType\"=\"text\"\n"
    "\"Expand\"=hex(2):41,00\n\"Width\"=dword:00000320\n";

TEST_F(RegistryFile, MissingKeyOrValueGivesTheNotFoundTexts) {
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(ThrownText([&] { reg.GetDword(kWindowWidthValue); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
  WriteFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n");
  EXPECT_EQ(ThrownText([&] { reg.GetString(kDataFileValue); }),
            "Registry value DataFile was not found.");
  try {
    reg.GetString(kDataFileValue);
  } catch (const WinException& e) {
    EXPECT_EQ(e.errorCode, 2u);  // the layer's last error: file not found
  }
  // The key of the other root is another key.
  CRegistry user(1, kSettingsKey);
  EXPECT_EQ(ThrownText([&] { user.GetString(kDataFileValue); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
}

TEST_F(RegistryFile, ValuesOfTheWrongTypeGiveTheTypeTexts) {
  WriteFile(kKeyed);
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(ThrownText([&] { reg.GetString("DataFile"); }),
            "Registry value DataFile is not type REG_SZ.");
  EXPECT_EQ(ThrownText([&] { reg.GetDword("ImageType"); }),
            "Registry value ImageType is not type REG_DWORD.");
  EXPECT_EQ(ThrownText([&] { reg.GetString("Expand"); }),
            "Registry value Expand is not type REG_SZ.");
  EXPECT_EQ(reg.GetDword("width"), 800u);  // names are matched without regard to case
}

// Leaves a known pattern where the next call's stack frame will lie.
__attribute__((noinline)) void DirtyTheStack() {
  volatile unsigned char junk[8192];
  for (int k = 0; k < 8192; ++k) junk[k] = 0xA5;
  (void)junk[0];  // a volatile read: the array counts as used
}

TEST_F(RegistryFile, AShortDwordReadsAsItsBytesAlone) {
  WriteFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"ImageType\"=hex(4):07\n");
  CRegistry reg(0, kSettingsKey);
  DirtyTheStack();
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 7u);
}

TEST_F(RegistryFile, TextsUpTo1023CharactersAreRead) {
  CRegistry reg(0, kSettingsKey);
  const std::string fits(1023, 'a');
  reg.SetString("Long", fits.c_str());
  EXPECT_EQ(std::string(reg.GetString("Long")), fits);
  reg.SetString("Long", std::string(1024, 'b').c_str());
  EXPECT_EQ(ThrownText([&] { reg.GetString("Long"); }), "Registry value Long was not found.");
}

TEST_F(RegistryFile, SetCreatesTheKeyAndStoresTheTerminatingZero) {
  {
    CRegistry reg(0, kSettingsKey);
    reg.SetString(kDataFileValue, "C:\\images\\app \"v2\".bin");
    const std::uint32_t width = 1024;
    reg.SetDword(kWindowWidthValue, &width);
  }
  plat::HKEY key = nullptr;
  ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_LOCAL_MACHINE, kSettingsKey, 0, plat::KEY_READ, &key),
            0);
  DWORD type = 0;
  BYTE data[64];
  DWORD size = sizeof data;
  ASSERT_EQ(plat::RegQueryValueExA(key, kDataFileValue, nullptr, &type, data, &size), 0);
  plat::RegCloseKey(key);
  EXPECT_EQ(type, plat::REG_SZ);
  EXPECT_EQ(size, std::strlen("C:\\images\\app \"v2\".bin") + 1);

  CRegistry again(0, kSettingsKey);
  EXPECT_STREQ(again.GetString(kDataFileValue), "C:\\images\\app \"v2\".bin");
  EXPECT_EQ(again.GetDword(kWindowWidthValue), 1024u);
  EXPECT_EQ(ReadFile(),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"
            "\"DataFile\"=\"C:\\\\images\\\\app \\\"v2\\\".bin\"\n"
            "\"DefaultWindowWidth\"=dword:00000400\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST_F(RegistryFile, TwoReadsOnOneObjectEachGiveTheirOwnText) {
  WriteFile(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"A\"=\"first\"\n\"B\"=\"second\"\n");
  CRegistry reg(0, kSettingsKey);
  EXPECT_STREQ(reg.GetString("A"), "first");
  const char* second = reg.GetString("B");
  EXPECT_STREQ(second, "second");
  EXPECT_THROW(reg.GetString("C"), WinException);
  EXPECT_STREQ(second, "second");  // a failed read keeps the last text
}

TEST_F(RegistryFile, WithoutASubKeyEveryOperationIsRefused) {
  CRegistry reg(0, nullptr);
  const std::uint32_t v = 1;
  for (const std::string& text :
       {ThrownText([&] { reg.GetString("A"); }), ThrownText([&] { reg.GetDword("A"); }),
        ThrownText([&] { reg.SetString("A", "x"); }), ThrownText([&] { reg.SetDword("A", &v); })}) {
    EXPECT_EQ(text, "Invalid Registry Key.");
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RegistryFile, LinesItCannotParseAndOtherKeysSurviveARewrite) {
  const std::string original =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other]\n\"Keep\"=hex:01,02,\\\n  03\n"
      "garbage line without quotes\n\"Broken\"=dword:xyz\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"ImageType\"=dword:00000003\n"
      "; a comment\n";
  WriteFile(original);
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(ThrownText([&] { reg.GetDword("Broken"); }), "Registry value Broken was not found.")
      << "Broken lives under another key";
  const std::uint32_t v = 18;
  reg.SetDword(kImageTypeValue, &v);
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 18u);
  std::string expected = original;
  expected.replace(expected.find("dword:00000003"), 14, "dword:00000012");
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(RegistryFile, OnlyHexValuesContinueOnTheNextLine) {
  const std::string original =
      "REGEDIT4\n\n; images were in C:\\firmware\\\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"DataFile\"=\"C:\\\\fw\\\\\n"
      "\"ImageType\"=dword:00000004\n\"Blob\"=hex:01,\\\n  02\n";
  WriteFile(original);
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 4u) << "neither the comment nor the broken text "
                                                  "takes the line after it along";
  const std::uint32_t v = 5;
  reg.SetDword(kImageTypeValue, &v);
  std::string expected = original;
  expected.replace(expected.find("dword:00000004"), 14, "dword:00000005");
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(RegistryFile, AFileThatCannotBeReadOrWrittenGivesTheKeyText) {
  fs::create_directories(path);  // a folder where the file should be
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(ThrownText([&] { reg.GetString("A"); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
  EXPECT_EQ(ThrownText([&] { reg.SetString("A", "x"); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");

  fs::remove_all(dir / "sub");
  std::ofstream(dir / "sub") << "a file where the folder should be";
  EXPECT_EQ(ThrownText([&] { reg.SetString("A", "x"); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
}

// A value with no data at all ("hex:" and nothing after it) reads as zero bytes of its type,
// into a buffer or without one.
TEST_F(RegistryFile, AValueWithoutDataReadsAsZeroBytes) {
  WriteFile(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"Blob\"=hex:\n"
      "\"Text\"=hex(1):\n");
  plat::HKEY key = nullptr;
  ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_LOCAL_MACHINE, kSettingsKey, 0, plat::KEY_READ, &key),
            0);
  for (const char* name : {"Blob", "Text"}) {
    unsigned char buffer[8] = {0xA5};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    EXPECT_EQ(plat::RegQueryValueExA(key, name, nullptr, &type, buffer, &size), 0) << name;
    EXPECT_EQ(size, 0u) << name;
    EXPECT_EQ(buffer[0], 0xA5) << name;
    size = 99;
    EXPECT_EQ(plat::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size), 0) << name;
    EXPECT_EQ(size, 0u) << name;
  }
  plat::RegCloseKey(key);
}

// A hex value whose last line ends in a backslash at the very end of the file is left open;
// a value added after it must not be taken into it, and it keeps the bytes it had.
TEST_F(RegistryFile, AValueAddedAfterAHexValueLeftOpenAtTheEndIsKept) {
  const std::string original =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"Blob\"=hex:01,\\\n  02,\\";
  WriteFile(original);
  CRegistry reg(0, kSettingsKey);
  const std::uint32_t width = 640;
  reg.SetDword(kWindowWidthValue, &width);
  reg.SetString(kDataFileValue, "app.bin");
  EXPECT_EQ(reg.GetDword(kWindowWidthValue), 640u);
  EXPECT_STREQ(reg.GetString(kDataFileValue), "app.bin");
  plat::HKEY key = nullptr;
  ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_LOCAL_MACHINE, kSettingsKey, 0, plat::KEY_READ, &key),
            0);
  unsigned char blob[8] = {};
  DWORD size = sizeof blob;
  EXPECT_EQ(plat::RegQueryValueExA(key, "Blob", nullptr, nullptr, blob, &size), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(blob[0], 1);
  EXPECT_EQ(blob[1], 2);
  plat::RegCloseKey(key);
  EXPECT_EQ(ReadFile().rfind(original, 0), 0u) << "the old lines are written back as they were";
}

}  // namespace
