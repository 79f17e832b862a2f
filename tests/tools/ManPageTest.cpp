// Every program has a manual page in section 1, installed by cmake --install: the tools' pages
// made from their --help at build time, so each option the program answers is in its page;
// every page has the sections a reader looks for, reads cleanly in man and names itself in a
// NAME line that whatis' indexer (lexgrog) takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SavroVersion.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunMs = 60000;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The long options a --help text lists at the start of its lines ("  -h, --help  ...").
std::vector<std::string> ListedOptions(const std::string& help) {
  std::vector<std::string> options;
  const std::regex line(R"(\n +(?:-[a-z], )?(--[a-z][a-z-]*))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator();
       ++it) {
    options.push_back((*it)[1]);
  }
  return options;
}

// An option as the page's roff source writes it: every '-' escaped.
std::string Roff(const std::string& option) {
  std::string out;
  for (const char c : option) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

class ManPages : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = fs::temp_directory_path() / ("savro-man-" + std::to_string(::getpid()));
    fs::remove_all(prefix);
    ChildProcess install(
        {CMAKE_COMMAND_PATH, "--install", SAVRO_BINARY_DIR, "--prefix", prefix.string()},
        "/dev/null");
    std::string ignored;
    ASSERT_EQ(install.Finish(&ignored, kRunMs), 0) << "cmake --install failed";
    pages = prefix / "share" / "man" / "man1";
  }
  void TearDown() override { fs::remove_all(prefix); }

  // groff's man macros read the page with every warning on, and say nothing.
  void ExpectCleanRoff(const fs::path& page) {
    const fs::path err = prefix / "groff.err";
    ChildProcess groff({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", page.string()},
                       err.string());
    std::string out;
    EXPECT_EQ(groff.Finish(&out, kRunMs), 0) << page;
    EXPECT_EQ(Text(err), "") << page;
  }

  fs::path prefix, pages;
};

TEST_F(ManPages, EachToolsPageHoldsEveryOptionOfItsHelp) {
  const struct {
    const char* path;
    const char* name;
  } tools[] = {{"tools/savro-evm", "savro-evm"},
               {"tools/savro-makeframes", "savro-makeframes"},
               {"tools/savro-monitor", "savro-monitor"},
               {"sim/savro-modem-sim", "savro-modem-sim"}};
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path page = pages / (std::string(tool.name) + ".1");
    ASSERT_TRUE(fs::is_regular_file(page))
        << page << " (help2man, from scripts/setup.sh, makes it)";
    const std::string roff = Text(page);
    std::string title = tool.name;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(roff.find(".TH " + title + " \"1\" "), roff.find(".TH ")) << "a page of section 1";
    EXPECT_NE(roff.find(std::string(tool.name) + " " + SAVRO_VERSION), std::string::npos)
        << "the project's version";
    ChildProcess help({BuiltProgram(tool.path), "--help"});
    std::string text;
    ASSERT_EQ(help.Finish(&text, kRunMs), 0);
    const std::vector<std::string> options = ListedOptions(text);
    EXPECT_GE(options.size(), 1u) << text;
    for (const std::string& option : options) {
      EXPECT_NE(roff.find(Roff(option)), std::string::npos) << option << " is not in " << page;
    }
    ExpectCleanRoff(page);
  }
}

TEST_F(ManPages, TheWindowHasAWrittenPageForItsAddressOption) {
  if (!fs::exists(BuiltProgram("app/savro"))) GTEST_SKIP() << "built without the window";
  const fs::path page = pages / "savro.1";
  ASSERT_TRUE(fs::is_regular_file(page));
  const std::string roff = Text(page);
  EXPECT_EQ(roff.rfind(".TH SAVRO 1 ", 0), 0u);
  EXPECT_NE(roff.find(std::string("\"savro ") + SAVRO_VERSION + "\""), std::string::npos);
  EXPECT_NE(roff.find(".BI \\-a address"), std::string::npos) << "the -a<address> option";
  ExpectCleanRoff(page);
}

// Runs a program with a clean environment and the given variables; its standard output, its
// exit status in *status and its standard error in *err.
std::string RunClean(const fs::path& scratch, const std::vector<std::string>& command, int* status,
                     std::string* err) {
  std::vector<std::string> argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                   "MANWIDTH=80"};
  argv.insert(argv.end(), command.begin(), command.end());
  const fs::path errPath = scratch / "stderr";
  ChildProcess child(argv, errPath.string());
  std::string out;
  *status = child.Finish(&out, kRunMs);
  *err = Text(errPath);
  return out;
}

// The headings of a page as man shows it: the lines that start at the left margin, less the
// running head and foot (which hold the page's title in capitals with its section).
std::vector<std::string> Headings(const std::string& shown) {
  std::vector<std::string> headings;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != ' ' && line.find("(1)") == std::string::npos &&
        line.find("  ") == std::string::npos) {
      headings.push_back(line);
    }
  }
  return headings;
}

// The text of one section as man shows it: from its heading to the next one (the next line
// that starts at the left margin).
std::string Section(const std::string& shown, const std::string& heading) {
  const std::size_t start = shown.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const std::size_t body = start + heading.size() + 2;
  std::size_t end = body;
  while ((end = shown.find('\n', end)) != std::string::npos && end + 1 < shown.size() &&
         (shown[end + 1] == ' ' || shown[end + 1] == '\n')) {
    ++end;
  }
  return shown.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

TEST_F(ManPages, EveryPageHasItsSectionsReadsCleanlyAndNamesItself) {
  const std::vector<std::string> expected = {"NAME",    "SYNOPSIS",    "DESCRIPTION",
                                             "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                                             "FILES",   "EXAMPLES",    "SEE ALSO"};
  const struct {
    const char* name;
    std::vector<std::string> files;  // what its FILES section must name
  } programs[] = {
      {"savro", {"Halvik/Savro.reg", "FtpUser", "FtpPassword", "rdx7310"}},
      {"savro-monitor",
       {"Halvik/Savro.reg", "FtpUser", "FtpPassword", "rdx7310", "SAVRO_REGISTRY",
        "XDG_CONFIG_HOME", "/etc/savro/modems.txt", "--modems", "history.db", "--history"}},
      {"savro-evm", {"savro:"}},
      {"savro-makeframes", {"short-qpsk.bin"}},
      {"savro-modem-sim", {"--upload-dir", "--modems-out"}},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    const fs::path page = pages / (std::string(program.name) + ".1");
    if (std::string(program.name) == "savro" && !fs::exists(BuiltProgram("app/savro"))) continue;
    ASSERT_TRUE(fs::is_regular_file(page)) << page;

    int status = -1;
    std::string err;
    const std::string shown =
        RunClean(prefix, {"/usr/bin/man", "--warnings=w", "-l", page.string()}, &status, &err);
    ASSERT_EQ(status, 0) << "man -l " << page << " (scripts/setup.sh installs man-db): " << err;
    EXPECT_EQ(err, "") << "man -l with groff's warnings on";
    EXPECT_EQ(Headings(shown), expected) << shown;
    for (const std::string& heading : expected) {
      EXPECT_NE(Section(shown, heading).find_first_not_of(" \n"), std::string::npos)
          << heading << " is empty";
    }
    const std::string files = Section(shown, "FILES") + Section(shown, "ENVIRONMENT");
    for (const std::string& named : program.files) {
      EXPECT_NE(files.find(named), std::string::npos) << named << " is not in FILES:\n" << files;
    }
    EXPECT_NE(Section(shown, "EXIT STATUS").find("       0 "), std::string::npos)
        << Section(shown, "EXIT STATUS");

    const std::string indexed =
        RunClean(prefix, {"/usr/bin/lexgrog", page.string()}, &status, &err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(indexed.rfind(page.string() + ": \"" + program.name + " - ", 0), 0u) << indexed;
  }
}

}  // namespace
