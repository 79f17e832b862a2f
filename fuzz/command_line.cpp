// The window's command line: the input's zero-separated pieces are the arguments after the
// program's name. Joined, they must be the arguments with single blanks between; the address
// found must be a non-empty word that follows "-a" in the line; and the address, given back
// as "-a<address>", must be found again unchanged.
#include <cstring>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces{"savro"};
  std::string piece;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(static_cast<char>(data[k]));
    }
  }
  pieces.push_back(piece);
  std::vector<const char*> argv;
  for (const std::string& p : pieces) argv.push_back(p.c_str());

  const CStr line = JoinArguments(static_cast<int>(argv.size()), argv.data());
  std::string expected;
  for (std::size_t k = 1; k < pieces.size(); ++k) expected += (k > 1 ? " " : "") + pieces[k];
  FUZZ_CHECK(line.length == static_cast<int>(expected.size()));
  FUZZ_CHECK(std::strcmp(line.buffer, expected.c_str()) == 0);

  CStr text = line;
  const int given = ParseCommandLine(text);
  FUZZ_CHECK(text.length == static_cast<int>(std::strlen(text.buffer)));
  const std::string found(text.buffer, static_cast<std::size_t>(text.length));
  if (given == 0) return 0;
  FUZZ_CHECK(given == 1);
  FUZZ_CHECK(!found.empty() && found.find(' ') == std::string::npos);
  FUZZ_CHECK(expected.find("-a" + found) != std::string::npos);

  if (found.find('"') == std::string::npos) {
    const std::string argument = "-a" + found;
    CStr again = argument.c_str();
    FUZZ_CHECK(ParseCommandLine(again) == 1);
    FUZZ_CHECK(found == again.buffer);
  }
  return 0;
}
