// The title line over the plot, composed from the format code and the EVM figures.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "display/TitleLine.h"

namespace {

// Runs ComposeTitleLine over a table of format codes, stats flags and EVM figures and compares the
// whole text. Compose hands it a buffer with ample room for every row, so cutting is left to the
// last test, which calls the function itself with ten bytes.
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string Compose(int formatCode, int stats, EvmFigures figures) {
  char text[1024];
  const int length = ComposeTitleLine(text, sizeof text, formatCode, stats, figures);
  // The returned length must equal the characters before the terminator, so every row of the table
  // checks the count as well as the text.
  EXPECT_EQ(length, static_cast<int>(std::string(text).size()));
  return text;
}

struct TitleCase {
  int formatCode;
  int stats;
  EvmFigures figures;
  const char* expected;
};

class TitleLineTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleLineTest, ComposesTheFormatOfTheCase) {
  const TitleCase& c = GetParam();
  EXPECT_EQ(Compose(c.formatCode, c.stats, c.figures), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TitleLineTest,
    testing::Values(
        TitleCase{2, 0, {23.46, 0, 0, 0}, "RDX-7310 (QPSK EVM= 23.5 dB)"},
        TitleCase{
            2, 1, {23.46, 22.1, 24.8, 23.3}, "RDX-7310 (QPSK EVM= 23.5 dB  [ 22.1, 24.8, 23.3 ])"},
        TitleCase{512, 0, {17.0, 0, 0, 0}, "PTV-380 (NONE)"},
        TitleCase{512, 1, {17.0, 1, 2, 3}, "PTV-380 (NONE)"},
        TitleCase{256 + 7, 0, {9.95, 0, 0, 0}, "PTV-Mz (Big 8PSK EVM= 9.9 dB)"},  // 9.9499..
        TitleCase{512 + 5, 0, {-1.0, 0, 0, 0}, "PTV-380 (16QAM EVM= -1.0 dB)"},
        TitleCase{
            4, 1, {30.04, -0.04, 31.96, 0.05}, "RDX-7310 (8PSK EVM= 30.0 dB  [ -0.0, 32.0, 0.1 ])"},
        // A frame on its ideal points.
        TitleCase{2, 0, {kInf, 0, 0, 0}, "RDX-7310 (QPSK EVM= inf dB)"},
        TitleCase{
            2, 1, {kInf, 22.1, kInf, 23.3}, "RDX-7310 (QPSK EVM= inf dB  [ 22.1, inf, 23.3 ])"},
        TitleCase{
            2, 1, {kInf, kInf, kInf, kInf}, "RDX-7310 (QPSK EVM= inf dB  [ inf, inf, inf ])"}));

TEST(TitleLine, IsCutToTheBufferAndStaysTerminated) {
  char text[10];
  const int length = ComposeTitleLine(text, sizeof text, 2, 0, EvmFigures{23.46, 0, 0, 0});
  // Ten bytes hold nine characters and the terminator: the text ends after the space behind
  // RDX-7310, and the result is the length of the cut text, not of the full line.
  EXPECT_EQ(length, 9);
  EXPECT_STREQ(text, "RDX-7310 ");
}

}  // namespace
