/*
 * Exercises the settings store from two sides: through the registry object that the program uses,
 * and through the text file that holds the keys and values. Most cases write a file by hand, read
 * or set values through the object, then compare the whole file, so that untouched lines, their
 * order and their line ends are checked as well. The fixture gives each test its own folder and
 * points the store at it through an environment variable. Later groups cover large files, two
 * processes writing at once, links, permissions, leftover temporary files and the default
 * location.
 */
#include "foundation/CRegistry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/WinException.h"
#include "platform/RegistryText.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a private folder and a settings path inside it. Neither the file nor its parent
// folder "sub" exists at the start, so a test that writes through the store also checks that the
// folder gets created.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name ("Name/2") holds a slash: the folder stays one level deep.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The process id keeps test programs that run side by side apart; the removal below clears
    // what an earlier run with the same id may have left.
    dir = fs::temp_directory_path() / ("savro-reg-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = dir / "sub" / "Savro.reg";
    ::setenv("SAVRO_REGISTRY", path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SAVRO_REGISTRY");
    fs::remove_all(dir);
  }
  // Replaces the whole file. The temporary stream is closed at the end of its statement, so the
  // text is on disk before the next call reads it.
  void WriteFile(const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // Returns the bytes unchanged, carriage returns included, and an empty text when the file cannot
  // be opened.
  std::string ReadFile() {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Turns an expected exception into a text that can be compared. A call that throws nothing
  // yields a marker that equals none of the expected messages, and exceptions of another type pass
  // through to the test framework.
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
  // Building the object does not need the key: no file exists yet, and the error comes only with
  // the read.
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(ThrownText([&] { reg.GetDword(kWindowWidthValue); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
  // The same object must see a file written after it was built. The key is now there and the value
  // is not, so the message changes from the key to the value.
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
  // Type 2, the expandable string, is refused as well: only a plain string passes, even though the
  // data is text in both cases.
  EXPECT_EQ(ThrownText([&] { reg.GetString("Expand"); }),
            "Registry value Expand is not type REG_SZ.");
  EXPECT_EQ(reg.GetDword("width"), 800u);  // names are matched without regard to case
}

// Leaves a known pattern where the next call's stack frame will lie.
__attribute__((noinline)) void DirtyTheStack() {
  // Volatile keeps the compiler from dropping stores whose results are not used.
  volatile unsigned char junk[8192];
  for (int k = 0; k < 8192; ++k) junk[k] = 0xA5;
  (void)junk[0];  // a volatile read: the array counts as used
}

TEST_F(RegistryFile, AShortDwordReadsAsItsBytesAlone) {
  // The stored value claims to be a DWORD but has one byte. The three missing bytes must read as
  // zero; if they were left as the stack had them, the result could be 0xA5A5A507 instead of 7.
  WriteFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n\"ImageType\"=hex(4):07\n");
  CRegistry reg(0, kSettingsKey);
  DirtyTheStack();
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 7u);
}

TEST_F(RegistryFile, TextsUpTo1023CharactersAreRead) {
  CRegistry reg(0, kSettingsKey);
  // With its terminating zero this text takes 1024 bytes, the most a read accepts. One character
  // more can still be written, but reading it gives the same message as a missing value.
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
  // Reads through the platform layer because the object's own calls do not show the stored type
  // and size.
  plat::HKEY key = nullptr;
  ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_LOCAL_MACHINE, kSettingsKey, 0, plat::KEY_READ, &key),
            0);
  DWORD type = 0;
  BYTE data[64];
  // Holds the room in the buffer on entry and the number of stored bytes on return, so it must be
  // set before the query.
  DWORD size = sizeof data;
  ASSERT_EQ(plat::RegQueryValueExA(key, kDataFileValue, nullptr, &type, data, &size), 0);
  plat::RegCloseKey(key);
  EXPECT_EQ(type, plat::REG_SZ);
  EXPECT_EQ(size, std::strlen("C:\\images\\app \"v2\".bin") + 1);

  CRegistry again(0, kSettingsKey);
  EXPECT_STREQ(again.GetString(kDataFileValue), "C:\\images\\app \"v2\".bin");
  EXPECT_EQ(again.GetDword(kWindowWidthValue), 1024u);
  // In the file, backslashes and quotes inside a text are each preceded by a backslash, and 1024
  // is written as eight hex digits, 00000400.
  EXPECT_EQ(ReadFile(),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"
            "\"DataFile\"=\"C:\\\\images\\\\app \\\"v2\\\".bin\"\n"
            "\"DefaultWindowWidth\"=dword:00000400\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file the store creates is readable and writable by its owner alone.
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
  // The pointer from the read of B is held across this failing read, so a failure must neither
  // clear nor overwrite the text it points to.
  EXPECT_THROW(reg.GetString("C"), WinException);
  EXPECT_STREQ(second, "second");  // a failed read keeps the last text
}

TEST_F(RegistryFile, WithoutASubKeyEveryOperationIsRefused) {
  CRegistry reg(0, nullptr);
  const std::uint32_t v = 1;
  // All four calls run before the first comparison, since the list is built first. The missing
  // subkey is reported by each operation, not by the constructor.
  for (const std::string& text :
       {ThrownText([&] { reg.GetString("A"); }), ThrownText([&] { reg.GetDword("A"); }),
        ThrownText([&] { reg.SetString("A", "x"); }), ThrownText([&] { reg.SetDword("A", &v); })}) {
    EXPECT_EQ(text, "Invalid Registry Key.");
  }
  // The refusal comes before any disk access: even the two set calls leave no file behind.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RegistryFile, LinesItCannotParseAndOtherKeysSurviveARewrite) {
  // Mixes a continued hex value, a line without quotes, a malformed number and a comment around
  // the one value that gets changed. The store must hand back what it does not understand byte for
  // byte.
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
  // Fourteen is the length of "dword:00000003"; the new value 18 is 12 in hex. The rest of the
  // file is expected unchanged.
  expected.replace(expected.find("dword:00000003"), 14, "dword:00000012");
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(RegistryFile, OnlyHexValuesContinueOnTheNextLine) {
  // Three lines end in a backslash, but only the hex value may take in the next one. Joining after
  // the comment would swallow the key's header, and joining after the unclosed text would swallow
  // ImageType.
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
  // A folder at the file's path makes both reading and writing fail, and both are reported as a
  // missing key.
  fs::create_directories(path);  // a folder where the file should be
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(ThrownText([&] { reg.GetString("A"); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
  EXPECT_EQ(ThrownText([&] { reg.SetString("A", "x"); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");

  // Now the parent is a plain file, so the store cannot create the folder it needs; the message
  // stays the same.
  fs::remove_all(dir / "sub");
  std::ofstream(dir / "sub") << "a file where the folder should be";
  EXPECT_EQ(ThrownText([&] { reg.SetString("A", "x"); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
}

// The system's key, as the file names it.
const char kSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]";

// Builds a file with just the system's key, in the layout the store itself writes, so the result
// serves both as input and as the expected text.
std::string Keyed(const std::string& values) {
  return std::string("REGEDIT4\n\n") + kSection + "\n" + values;
}

// Eight lower-case hex digits match the store's own output. The fixed parts take 18 characters, so
// a name may have up to 45; a longer one would cut the line and lose its newline.
std::string ValueLine(const char* name, std::uint32_t value) {
  char line[64];
  std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name, value);
  return line;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Follows links, so it gives the mode of the file a link leads to. When the file cannot be
// examined the result has all bits set, which no permission value equals.
unsigned ModeOf(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : ~0u;
}

// About 4 MB, and a read of the window size costs time in proportion to it: the store used to
// take minutes on such a file, at start-up and again at exit.
TEST_F(RegistryFile, AFileOfFourMegabytesIsReadAndRewrittenWhole) {
  constexpr int kLines = 160000;
  std::string original = Keyed("");
  char line[64];
  for (int k = 0; k < kLines; ++k) {
    std::snprintf(line, sizeof line, "\"Value%07d\"=dword:%08x\n", k, k);
    original += line;
  }
  WriteFile(original);
  CRegistry reg(0, kSettingsKey);
  // The last line is looked up, so the whole file has to be parsed to answer.
  EXPECT_EQ(reg.GetDword("Value0159999"), 159999u);
  const std::uint32_t width = 1234;
  reg.SetDword(kWindowWidthValue, &width);
  const std::uint32_t changed = 7;
  reg.SetDword("Value0000002", &changed);
  EXPECT_EQ(reg.GetDword(kWindowWidthValue), 1234u);

  // A new value goes to the end of the key, while a changed one keeps its place. The first match
  // for "dword:00000002" is the line of Value0000002, as the numbers rise from 0.
  std::string expected = original + ValueLine(kWindowWidthValue, 1234);
  expected.replace(expected.find("dword:00000002"), 14, "dword:00000007");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both multi-megabyte texts.
  EXPECT_TRUE(ReadFile() == expected) << "the other lines are kept as they were";
}

// Two programs saving at once (two windows closing, a window and a reFLASH dialog): each
// writes its own values in a loop, and neither loses the other's.
TEST_F(RegistryFile, TwoProcessesWritingAtOnceKeepEveryUpdate) {
  constexpr int kWrites = 40;
  std::string filler;
  // The filler makes each rewrite carry 500 further lines; the last of them is checked at the end.
  for (int k = 0; k < 500; ++k) filler += ValueLine(("Filler" + std::to_string(k)).c_str(), k);
  WriteFile(Keyed(filler));

  // Writes kWrites values named after `own`; after each, the file must parse and hold every
  // value written so far by this side, and never fewer of the other side's than before.
  const auto writeLoop = [&](const std::string& own, const std::string& other) -> std::string {
    // The highest count of the other side's values seen so far. It may grow or stand still between
    // two looks, but a drop means that a write of this side, or of the other, threw values away.
    size_t otherSeen = 0;
    for (int k = 0; k < kWrites; ++k) {
      // The values run from 1 to 39 * 3 + 1 = 118, so each fits into its first stored byte and
      // comparing data[0] below is enough.
      const std::uint32_t v = static_cast<std::uint32_t>(k * 3 + 1);
      try {
        CRegistry reg(0, kSettingsKey);
        reg.SetDword((own + std::to_string(k)).c_str(), &v);
      } catch (const WinException& e) {
        return own + " write " + std::to_string(k) + ": " + e.message;
      }
      // This reads the file directly, with no lock taken, while the other process may be writing.
      // It passes only if a reader finds a complete file at each such moment.
      const plat::RegistryModel model = plat::ParseRegistryText(ReadFile());
      for (int j = 0; j <= k; ++j) {
        const plat::RegistryValue* found =
            model.Find(std::string("HKEY_LOCAL_MACHINE\\") + kSettingsKey, own + std::to_string(j));
        if (!found || found->data.size() != 4 || found->data[0] != j * 3 + 1)
          return own + std::to_string(j) + " lost after write " + std::to_string(k);
      }
      size_t seen = 0;
      for (int j = 0; j < kWrites; ++j) {
        if (model.Find(std::string("HKEY_LOCAL_MACHINE\\") + kSettingsKey,
                       other + std::to_string(j)))
          ++seen;
      }
      if (seen < otherSeen)
        return other + " values lost after " + own + " write " + std::to_string(k);
      otherSeen = seen;
    }
    return "";
  };

  // Both processes run the same loop with the names swapped. The loop returns a text instead of
  // using assertions, because a failure recorded in the child would not reach the parent's test
  // result.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);  // a child that hangs dies, so the wait below ends
    const std::string failure = writeLoop("Child", "Parent");
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    // Leaves at once, without the fixture's TearDown, which would delete the folder while the
    // parent still writes to it. The exit code carries the result.
    std::_Exit(failure.empty() ? 0 : 1);
  }
  const std::string failure = writeLoop("Parent", "Child");
  int status = 0;
  // The child is waited for before any result is judged, so the checks below see the file after
  // the last write of both sides.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's writes failed";

  CRegistry reg(0, kSettingsKey);
  for (int k = 0; k < kWrites; ++k) {
    EXPECT_EQ(reg.GetDword(("Parent" + std::to_string(k)).c_str()), k * 3u + 1);
    EXPECT_EQ(reg.GetDword(("Child" + std::to_string(k)).c_str()), k * 3u + 1);
  }
  EXPECT_EQ(reg.GetDword("Filler499"), 499u);
  // The lock file stays beside the settings file after the writes; no temporary file may.
  EXPECT_EQ(Entries(path.parent_path()), (std::vector<std::string>{"Savro.reg", "Savro.reg.lock"}));
}

// One way for the settings path to be a link. The write must reach the target however the link is
// spelled, directly or through a second link.
struct LinkCase {
  const char* label;
  const char* target;  // where the settings file really is, under the test's folder
  const char* link;    // what the link at the settings path says ("@" for the test's folder)
  const char* hop;     // a second link that the first names, or ""
};

// Lets the test framework print a case by its label instead of its raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

class SettingsLink : public RegistryFile, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SettingsLink, AWriteGoesThroughTheLinkToItsTarget) {
  const LinkCase& c = GetParam();
  // The relative texts depend on the folder the link lies in: "../real/settings.reg" starts from
  // "sub", while the chained case's text starts from the test's folder, where the second link
  // lies. Resolving either from another folder would miss the target.
  const fs::path target = dir / c.target;
  fs::create_directories(target.parent_path());
  std::ofstream(target) << Keyed(ValueLine(kImageTypeValue, 3));
  fs::create_directories(path.parent_path());
  std::string linkText = c.link;
  if (linkText.starts_with("@")) linkText = dir.string() + linkText.substr(1);
  if (*c.hop) {
    fs::create_symlink(linkText, dir / c.hop);
    fs::create_symlink(dir / c.hop, path);
  } else {
    fs::create_symlink(linkText, path);
  }

  CRegistry reg(0, kSettingsKey);
  const std::uint32_t v = 9;
  reg.SetDword(kImageTypeValue, &v);
  // Putting a new file at the settings path itself would replace the link and leave the target
  // with its old value 3.
  EXPECT_TRUE(fs::is_symlink(path)) << "the link is kept";
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 9u);
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), Keyed(ValueLine(kImageTypeValue, 9)));
  // The rewritten target ends up private to its owner, whatever mode the stream above created it
  // with.
  EXPECT_EQ(ModeOf(target), 0600u);
  const std::string name = target.filename().string();
  // The lock also lies beside the target and not beside the link, so programs that reach one file
  // by different links use the same lock.
  EXPECT_EQ(Entries(target.parent_path()), (std::vector<std::string>{name, name + ".lock"}))
      << "no temporary file is left beside the target";
}

// The labels become part of the test names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AbsoluteRelativeOrChained, SettingsLink,
    ::testing::Values(LinkCase{"absolute", "real/settings.reg", "@/real/settings.reg", ""},
                      LinkCase{"relative", "real/settings.reg", "../real/settings.reg", ""},
                      LinkCase{"chained", "real/deeper/settings.reg", "real/deeper/settings.reg",
                               "hop.reg"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryFile, AFileItsOwnerMadeReadOnlyIsNotReplaced) {
  const std::string original = Keyed(ValueLine(kImageTypeValue, 3));
  WriteFile(original);
  // On POSIX, renaming a new file over an old one needs permission on the folder only. Mode 0400
  // would not stop such a replacement, so the store has to refuse by itself.
  ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
  CRegistry reg(0, kSettingsKey);
  const std::uint32_t v = 4;
  EXPECT_EQ(ThrownText([&] { reg.SetDword(kImageTypeValue, &v); }),
            "Error setting Registry value ImageType.");
  EXPECT_EQ(ReadFile(), original);
  EXPECT_EQ(ModeOf(path), 0400u);
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 3u) << "it is still read";

  // A key that would have to be added cannot be created in it.
  WriteFile("REGEDIT4\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(ThrownText([&] { reg.SetDword(kImageTypeValue, &v); }),
            "Registry key SOFTWARE\\Halvik\\Savro was not found.");
  EXPECT_EQ(ReadFile(), "REGEDIT4\n");

  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  reg.SetDword(kImageTypeValue, &v);
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 4u);
}

// A file that stops in the middle of a hex value, with no newline after the final backslash. The
// two cases differ in whether the bytes before the cut still form a value.
struct CutCase {
  const char* label;
  const char* lastLine;  // the file's last line, a hex value cut after its backslash
  const char* name;      // its value's name
  const char* readAs;    // what reading it as a text then says
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

class CutHexLine : public RegistryFile, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutHexLine, AValueWrittenAfterItIsReadBackAndWrittenOnce) {
  const CutCase& c = GetParam();
  // The cut line comes last, so whatever the store adds has to follow it.
  const std::string original = Keyed(ValueLine(kWindowWidthValue, 800) + c.lastLine);
  WriteFile(original);
  CRegistry reg(0, kSettingsKey);
  // The second round is the real check: if the cut line took in the line after it, ImageType would
  // not be found, and writing 6 would add a second line instead of replacing the 5.
  for (std::uint32_t v : {5u, 6u}) {
    reg.SetDword(kImageTypeValue, &v);
    EXPECT_EQ(reg.GetDword(kImageTypeValue), v);
  }
  EXPECT_EQ(ThrownText([&] { reg.GetString(c.name); }), c.readAs);
  EXPECT_EQ(reg.GetDword(kWindowWidthValue), 800u);
  // The store adds the newline that the cut line lacks, and only the last value written remains.
  EXPECT_EQ(ReadFile(), original + "\n" + ValueLine(kImageTypeValue, 6))
      << "the cut line is kept as it was, and the value is written once";
}

// "01,02," ends on a whole byte, so the value exists as binary data and has the wrong type for a
// text. "41,0" ends in half a byte, so the line is not a value at all and the name is not found.
INSTANTIATE_TEST_SUITE_P(ParsedOrNot, CutHexLine,
                         ::testing::Values(CutCase{"whole_bytes", "\"Blob\"=hex:01,02,\\", "Blob",
                                                   "Registry value Blob is not type REG_SZ."},
                                           CutCase{"half_byte", "\"Half\"=hex(2):41,0\\", "Half",
                                                   "Registry value Half was not found."}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryFile, TheKeyTwiceIsOneKeyWhoseLaterLinesWin) {
  // The same key in lower case: key names, like value names, are matched without regard to case.
  const std::string second = "[hkey_local_machine\\software\\halvik\\savro]";
  const std::string original = Keyed(ValueLine(kImageTypeValue, 1) + "\"DataFile\"=\"first\"\n") +
                               "\n[HKEY_CURRENT_USER\\Other]\n" + ValueLine(kImageTypeValue, 5) +
                               "\n" + second + "\n" + ValueLine(kImageTypeValue, 2);
  WriteFile(original);
  CRegistry reg(0, kSettingsKey);
  // ImageType stands in both sections and the later 2 wins over the 1. DataFile stands only in the
  // first section and is still found.
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 2u);
  EXPECT_STREQ(reg.GetString(kDataFileValue), "first");

  const std::uint32_t type = 7;
  reg.SetDword(kImageTypeValue, &type);
  const std::uint32_t width = 640;
  reg.SetDword(kWindowWidthValue, &width);
  reg.SetString(kDataFileValue, "second");
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 7u);
  EXPECT_EQ(reg.GetDword(kWindowWidthValue), 640u);
  EXPECT_STREQ(reg.GetString(kDataFileValue), "second");
  // ImageType becomes 7 in both sections, since an old copy left behind would contradict the new
  // one. DataFile is changed where it stands, and the new width goes to the end of the last
  // section. The 5 under the other root is not touched.
  EXPECT_EQ(ReadFile(), Keyed(ValueLine(kImageTypeValue, 7) + "\"DataFile\"=\"second\"\n") +
                            "\n[HKEY_CURRENT_USER\\Other]\n" + ValueLine(kImageTypeValue, 5) +
                            "\n" + second + "\n" + ValueLine(kImageTypeValue, 7) +
                            ValueLine(kWindowWidthValue, 640))
      << "no copy contradicts what was written; the other key is kept";
}

TEST_F(RegistryFile, ACrlfFileKeepsCrlfOnTheLinesWritten) {
  // The key does not exist yet, so the store has to add a blank line, a header and values, all
  // with the line ends the file already uses.
  WriteFile("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Other]\r\n\"A\"=\"b\"\r\n");
  CRegistry reg(0, kSettingsKey);
  const std::uint32_t width = 640;
  reg.SetDword(kWindowWidthValue, &width);
  reg.SetString(kDataFileValue, "app.bin");
  const std::uint32_t wider = 700;
  reg.SetDword(kWindowWidthValue, &wider);
  // Writing the width again, 700 or 2bc in hex, changes its line in place, so it still stands
  // before DataFile.
  EXPECT_EQ(ReadFile(),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Other]\r\n\"A\"=\"b\"\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\r\n"
            "\"DefaultWindowWidth\"=dword:000002bc\r\n\"DataFile\"=\"app.bin\"\r\n");
  EXPECT_EQ(reg.GetDword(kWindowWidthValue), 700u);
}

TEST_F(RegistryFile, LeftoverTemporaryFilesAreHarmlessAndRemovedByTheNextWrite) {
  const std::string original = Keyed(ValueLine(kImageTypeValue, 3));
  WriteFile(original);
  const fs::path folder = path.parent_path();
  // Each leftover holds ImageType 63 in hex, which is 99, and a torn last line; reading 99 below
  // would mean that a temporary file was taken for the settings. The first two names fit the
  // store's pattern. The third has a suffix of eight characters instead of six and the fourth
  // belongs to another file, so both must survive.
  for (const char* name :
       {"Savro.reg.tmp.Ab12Cd", "Savro.reg.tmp", "Savro.reg.tmp.toolong1", "Other.reg.tmp.Ab12Cd"})
    std::ofstream(folder / name) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"
                                    "\"ImageType\"=dword:00000063\n\"Torn";
  CRegistry reg(0, kSettingsKey);
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 3u);
  const std::uint32_t v = 4;
  reg.SetDword(kImageTypeValue, &v);
  EXPECT_EQ(reg.GetDword(kImageTypeValue), 4u);
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"Other.reg.tmp.Ab12Cd", "Savro.reg",
                                                       "Savro.reg.lock", "Savro.reg.tmp.toolong1"}))
      << "only this file's temporary names are removed";
}

TEST_F(RegistryFile, ALinkPlantedAtATemporaryNameIsNeverFollowed) {
  WriteFile(Keyed(ValueLine(kImageTypeValue, 3)));
  const fs::path victim = dir / "victim.txt";
  // Opening one of the links for writing would empty or overwrite this file, so its text tells
  // whether a link was followed.
  std::ofstream(victim) << "precious";
  for (const char* name : {"Savro.reg.tmp", "Savro.reg.tmp.Qw34Er"})
    fs::create_symlink(victim, path.parent_path() / name);
  CRegistry reg(0, kSettingsKey);
  const std::uint32_t v = 4;
  reg.SetDword(kImageTypeValue, &v);
  std::ifstream in(victim);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "precious");
  // The settings path must hold a plain file: a link renamed into place would still lead to the
  // other file.
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadFile(), Keyed(ValueLine(kImageTypeValue, 4)));
  // Both links are gone, while the file they pointed to is still there: the clean-up removes the
  // link itself.
  EXPECT_EQ(Entries(path.parent_path()), (std::vector<std::string>{"Savro.reg", "Savro.reg.lock"}));
}

// Without SAVRO_REGISTRY, the file lies in the configuration folder.
class ConfigFolder : public RegistryFile {
 protected:
  void SetUp() override {
    // The base class comes first because it creates the folder that HOME is set to below.
    RegistryFile::SetUp();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      // The value is copied because a later change of the environment may invalidate the pointer
      // from getenv. The optional keeps "not set" apart from "set to an empty text".
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::unsetenv("SAVRO_REGISTRY");
    ::setenv("HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    // Puts both variables back as they were, removing those that were not set before, so later
    // tests in the same process see the original environment.
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    RegistryFile::TearDown();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(ConfigFolder, ARelativeXdgConfigHomeIsIgnored) {
  const std::string home = dir.string() + "/.config/Halvik/Savro.reg";
  // The only absolute setting in the table, and the only one that moves the file. Unset, empty and
  // relative values all lead to the folder under HOME.
  const std::string absolute = dir.string() + "/xdg";
  const struct {
    const char* xdg;  // null: unset
    std::string file;
  } cases[] = {{nullptr, home},
               {"", home},
               {"relative/config", home},
               {"./config", home},
               {absolute.c_str(), absolute + "/Halvik/Savro.reg"}};
  for (const auto& c : cases) {
    if (c.xdg) {
      ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    // Checks the computed path first; the write below then shows that the store really uses it and
    // creates the missing folders.
    ASSERT_EQ(plat::RegistryFilePath(), c.file);
    CRegistry reg(0, kSettingsKey);
    const std::uint32_t v = 11;
    reg.SetDword(kImageTypeValue, &v);
    EXPECT_TRUE(fs::exists(c.file));
    // Several cases share one file, so it is removed to let the next existence check prove its own
    // write.
    fs::remove(c.file);
  }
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
    // The first byte is a marker that must survive: a value with no data leaves the buffer
    // untouched while the reported size drops from 8 to 0.
    unsigned char buffer[8] = {0xA5};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    EXPECT_EQ(plat::RegQueryValueExA(key, name, nullptr, &type, buffer, &size), 0) << name;
    EXPECT_EQ(size, 0u) << name;
    EXPECT_EQ(buffer[0], 0xA5) << name;
    // With no buffer the call only reports the size. Starting from 99 shows that the zero is
    // written by the call.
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
  // This second write has to parse the file the first one produced, so a width line drawn into the
  // open hex value would be lost here.
  reg.SetString(kDataFileValue, "app.bin");
  EXPECT_EQ(reg.GetDword(kWindowWidthValue), 640u);
  EXPECT_STREQ(reg.GetString(kDataFileValue), "app.bin");
  plat::HKEY key = nullptr;
  ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_LOCAL_MACHINE, kSettingsKey, 0, plat::KEY_READ, &key),
            0);
  unsigned char blob[8] = {};
  DWORD size = sizeof blob;
  // The type may be left out by passing null. The size of 2 shows that the bytes 01 and 02 are
  // kept and nothing from the added lines joined them.
  EXPECT_EQ(plat::RegQueryValueExA(key, "Blob", nullptr, nullptr, blob, &size), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(blob[0], 1);
  EXPECT_EQ(blob[1], 2);
  plat::RegCloseKey(key);
  // Finding the old text at position 0 means that the file still begins with it, whatever was
  // added behind.
  EXPECT_EQ(ReadFile().rfind(original, 0), 0u) << "the old lines are written back as they were";
}

}  // namespace
