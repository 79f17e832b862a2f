// Every program has a manual page in section 1, installed by cmake --install: the tools' pages
// made from their --help at build time, so each option the program answers is in its page.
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

}  // namespace
