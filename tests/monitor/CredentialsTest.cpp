// The credentials file: what a line holds (a password kept exactly as written), what refuses
// the file by its line without ever naming a password, the permissions it must have, and
// which login each kind of modem gets from it and from the settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "monitor/Credentials.h"
#include "platform/ftp/FtpLogin.h"
#include "tests/dialogs/TempDir.h"

using monitor::Credentials;

namespace {

// Checks how modem passwords are parsed, loaded and turned into a login, mostly by running tables
// of cases through the code. Text held in memory goes through Parse; files on disk go through
// Read, which adds the permission check and puts the path in front of the message. Both return
// null on refusal and fill the caller's error string, which is compared word for word. The last
// test hands parsed credentials to ResolveModemLogin together with a settings file that it reaches
// through an environment variable, so that variable must be set before the first login is
// resolved.
TEST(Credentials, KeepsEachPasswordAsTheRestOfItsLine) {
  const std::string text =
      "# modem password\n"
      "north-dish  s3cret\n"
      "\n"
      "   # an indented comment\n"
      "south\tpass with  spaces and # hash \r\n"
      "v6-remote\t \t=tabs before\n"
      "trailing pw with a blank \n"
      "last-line x";
  std::string error;
  std::unique_ptr<Credentials> c = Credentials::Parse(text, &error);
  ASSERT_TRUE(c) << error;
  // The comments and the blank line add nothing to the count, and the last entry counts although
  // no newline ends it.
  EXPECT_EQ(c->Count(), 5u);
  const struct {
    const char* name;
    const char* password;
  } expected[] = {{"north-dish", "s3cret"},
                  {"south", "pass with  spaces and # hash "},
                  {"v6-remote", "=tabs before"},
                  {"trailing", "pw with a blank "},
                  {"last-line", "x"}};
  for (const auto& e : expected) {
    // For "south" the carriage return before the newline is dropped but the blank before it stays,
    // and the # inside the password does not start a comment.
    const std::string* password = c->PasswordOf(e.name);
    ASSERT_NE(password, nullptr) << e.name;
    EXPECT_EQ(*password, e.password) << e.name;
  }
  EXPECT_EQ(c->PasswordOf("absent"), nullptr);
  // Were the two comment lines taken for entries, their first word would make a modem named "#".
  EXPECT_EQ(c->PasswordOf("#"), nullptr);
}

TEST(Credentials, RefusesTheFileAtItsFirstBadLineWithoutItsPassword) {
  // Blanks after a name do not make a password, and a repeated name is refused even with a
  // different password. A carriage return is dropped just before the newline but refused inside a
  // password.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"a pw9\nlonely\n", "line 2: no password for lonely"},
      {"a pw9\nb   \t\n", "line 2: no password for b"},
      {"a pw9\na pw9b\n", "line 2: modem name used twice: a"},
      {"a bad\x01pw9\n", "line 1: a control character in the password of a"},
      {"a bad\rpw9\n", "line 1: a control character in the password of a"},
      {"a pw9\tinside\x7f\n", "line 1: a control character in the password of a"},
      {"a pw9" + std::string(plat::kMaxLoginBytes, 'p') + "\n",
       "line 1: the password of a is longer than 255 bytes"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, so that a message left by the case before cannot pass for this
    // one's.
    std::string error;
    EXPECT_FALSE(Credentials::Parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // Each text has pw9 in a password, so a message quoting that password, or just its part after
    // the control character, is caught here.
    EXPECT_EQ(error.find("pw9"), std::string::npos) << "a password in: " << error;
  }
  std::string error;
  // The longest password tried that is taken: one byte less than kMaxLoginBytes leaves room for
  // the terminating null in the login buffers of that size.
  EXPECT_TRUE(Credentials::Parse("a " + std::string(plat::kMaxLoginBytes - 1, 'p'), &error));
  EXPECT_TRUE(Credentials::Parse("", &error)) << "an empty file names no password";
}

TEST(Credentials, ReadsOnlyAFileNoOneButItsOwnerMayReadOrWrite) {
  TempDir dir;
  const std::string path = dir.Write("credentials", "north s3cret\n");
  // One read or write bit for the group or for others is enough to refuse the file, while the
  // owner's own bits may vary: 0400 and 0700 are taken as 0600 is.
  const struct {
    mode_t mode;
    bool taken;
  } modes[] = {{0600, true},  {0400, true},  {0700, true},  {0640, false}, {0604, false},
               {0620, false}, {0602, false}, {0644, false}, {0660, false}};
  for (const auto& m : modes) {
    // chmod sets the mode exactly, whereas a mode given when creating a file is cut down by the
    // umask.
    ASSERT_EQ(::chmod(path.c_str(), m.mode), 0);
    std::string error;
    std::unique_ptr<Credentials> c = Credentials::Read(path, &error);
    EXPECT_EQ(c != nullptr, m.taken) << std::oct << m.mode << ": " << error;
    if (m.taken) {
      ASSERT_NE(c->PasswordOf("north"), nullptr);
      EXPECT_EQ(*c->PasswordOf("north"), "s3cret");
    } else {
      char mode[8];
      // Four octal digits with a leading zero, so 0640 is expected in the message as "0640".
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(m.mode));
      EXPECT_EQ(error, path + ": permissions " + mode +
                           " let others than its owner read or write it (chmod 600 " + path + ")");
    }
  }
  std::string error;
  EXPECT_FALSE(Credentials::Read(dir.path, &error));
  EXPECT_EQ(error, dir.path + ": not a regular file");
  EXPECT_FALSE(Credentials::Read(dir.path + "/absent", &error));
  EXPECT_EQ(error, dir.path + "/absent: cannot read (No such file or directory)");
  const std::string bad = dir.Write("bad", "north s3cret\nsouth\n");
  // Without this the file might be refused for its permissions, and the parser's message would not
  // be reached.
  ASSERT_EQ(::chmod(bad.c_str(), 0600), 0);
  EXPECT_FALSE(Credentials::Read(bad, &error));
  EXPECT_EQ(error, bad + ": line 2: no password for south");
}

// Replaces the whole settings file. A null user or password leaves its line out, which makes the
// value absent rather than empty. Text goes between the quotes unescaped, so it must hold no quote
// or backslash. The stream closes on return, so the file is complete before a login is resolved.
void WriteSettings(const std::string& path, const char* user, const char* password) {
  std::ofstream out(path);
  out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n";
  if (user != nullptr) out << "\"FtpUser\"=\"" << user << "\"\n";
  if (password != nullptr) out << "\"FtpPassword\"=\"" << password << "\"\n";
}

TEST(Credentials, EachModemGetsItsOwnLoginOrTheSettingsOne) {
  TempDir dir;
  const std::string settings = dir.path + "/Savro.reg";
  ::setenv("SAVRO_REGISTRY", settings.c_str(), 1);
  std::string error;
  // "nopass" is left out on purpose: its cases show a modem with user= that the credentials do not
  // list.
  std::unique_ptr<Credentials> file = Credentials::Parse("keyed k-pass\nown own-pass\n", &error);
  ASSERT_TRUE(file) << error;
  const struct {
    const char* settingsUser;
    const char* settingsPassword;
    const char* name;
    const char* user;
    bool withFile;
    const char* wantUser;
    const char* wantPassword;
  } cases[] = {
      // Neither user= nor credentials: the settings' login, or the modem's own.
      {nullptr, nullptr, "plain", "", false, "rdx7310", ""},
      {"ops", "ops-pass", "plain", "", false, "ops", "ops-pass"},
      {"ops", "ops-pass", "plain", "", true, "ops", "ops-pass"},
      // A password in the credentials for a modem without user=: the settings' user.
      {nullptr, nullptr, "keyed", "", true, "rdx7310", "k-pass"},
      {"ops", "ops-pass", "keyed", "", true, "ops", "k-pass"},
      // user= with its password, or with an empty one, never the settings'.
      {"ops", "ops-pass", "own", "alice", true, "alice", "own-pass"},
      {"ops", "ops-pass", "nopass", "bob", true, "bob", ""},
      {"ops", "ops-pass", "nopass", "bob", false, "bob", ""},
      {nullptr, nullptr, "own", "rdx7310", true, "rdx7310", "own-pass"},
  };
  for (const auto& c : cases) {
    // Rewritten before each case, as the expected logins change with the settings: the first case
    // gets rdx7310 and the next, for the same modem, gets ops.
    WriteSettings(settings, c.settingsUser, c.settingsPassword);
    char user[plat::kMaxLoginBytes];
    char password[plat::kMaxLoginBytes];
    // A null file stands for a monitor without credentials. For "keyed" with the settings ops and
    // ops-pass, the user stays ops while the password becomes k-pass; for "nopass" with user bob,
    // the password is empty and ops-pass is not used.
    monitor::ResolveModemLogin(c.name, c.user, c.withFile ? file.get() : nullptr, user, password);
    EXPECT_STREQ(user, c.wantUser) << c.name << " user=" << c.user;
    EXPECT_STREQ(password, c.wantPassword) << c.name << " user=" << c.user;
  }
  ::unsetenv("SAVRO_REGISTRY");
}

}  // namespace
