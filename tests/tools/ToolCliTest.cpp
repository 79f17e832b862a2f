// The command-line conventions the tools share, as functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ToolCli.h"

namespace {

TEST(ToolCli, ClassifiesEachArgumentByItsForm) {
  // Help, version and the end mark match as whole arguments only, so "--help=yes" and "---" fall
  // to kOption; a lone "-" and the empty string are operands.
  const struct {
    const char* argument;
    cli::Arg kind;
  } cases[] = {
      {"frame.bin", cli::Arg::kOperand}, {"-", cli::Arg::kOperand},
      {"--help", cli::Arg::kHelp},       {"-h", cli::Arg::kHelp},
      {"--version", cli::Arg::kVersion}, {"--", cli::Arg::kEnd},
      {"--foo", cli::Arg::kOption},      {"-x", cli::Arg::kOption},
      {"---", cli::Arg::kOption},        {"--help=yes", cli::Arg::kOption},
      {"", cli::Arg::kOperand},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::Classify(c.argument), c.kind) << "'" << c.argument << "'";
  }
}

TEST(ToolCli, EscapesTheCharactersThatWouldSplitALineOrAField) {
  // A backslash and an n stay told apart from a line feed; other control bytes are kept.
  const struct {
    // The space in "\r\x01 kept" also ends the hex escape, which would otherwise take in any hex
    // digits after it.
    std::string name, shown;
  } cases[] = {
      {"plain.bin", "plain.bin"},
      {"a\\b", "a\\\\b"},
      {"two\nlines", "two\\nlines"},
      {"tab\there", "tab\\there"},
      {"\\n", "\\\\n"},
      {"\r\x01 kept", "\r\x01 kept"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::EscapeName(c.name), c.shown);
}

TEST(ToolCli, TakesOperandsUpToAndPastTheEndOfOptions) {
  // The tool's own name is skipped and the "--" is dropped; whatever follows it is an operand,
  // even "--help".
  const char* args[] = {"tool", "a", "--", "--help", "-x", "-"};
  std::vector<const char*> operands;
  EXPECT_EQ(cli::TakeOperands("tool", "usage\n", 6, const_cast<char**>(args), &operands), -1);
  // Copied into strings so that the comparison is of the text, not of pointers.
  const std::vector<std::string> got(operands.begin(), operands.end());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "--help", "-x", "-"}));
}

TEST(ToolCli, AnUnknownOptionIsWrongUsageBeforeAnyOperandIsUsed) {
  const char* args[] = {"tool", "a", "--frob", "b"};
  std::vector<const char*> operands;
  // Capture has to start before the call. The whole text is compared, so the usage passed in must
  // not be printed here, only the hint at --help.
  testing::internal::CaptureStderr();
  EXPECT_EQ(cli::TakeOperands("tool", "usage\n", 4, const_cast<char**>(args), &operands), 64);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tool: --frob: unknown option\nTry 'tool --help'.\n");
}

}  // namespace
