// The "status:" progress text, against the C library's own reading of the format "%d of %d"
// wherever no number is beyond the 32-bit range (there the library's result is undefined, and
// ours saturates).
#include <cctype>
#include <cstdio>
#include <string>

#include "dialogs/ProgressText.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Whether a run of ten or more digits occurs (a number that may not fit in 32 bits).
bool HasLongNumber(const std::string& text) {
  int run = 0;
  for (const char c : text) {
    run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
    if (run >= 10) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Text(data, size);
  // Twice, from different start values: a number not read keeps its start value.
  std::int32_t done[2] = {0, 1};
  std::int32_t total[2] = {0, 1};
  ParseProgress(text.c_str(), &done[0], &total[0]);
  ParseProgress(text.c_str(), &done[1], &total[1]);
  const bool doneRead = done[0] == done[1];
  const bool totalRead = total[0] == total[1];
  FUZZ_CHECK(doneRead || !totalRead);  // the second number is only read after the first
  if (HasLongNumber(text)) return 0;
  constexpr int kUnset = -123456789;
  int libraryDone = kUnset;
  int libraryTotal = kUnset;
  std::sscanf(text.c_str(), "%d of %d", &libraryDone, &libraryTotal);
  FUZZ_CHECK(doneRead ? done[0] == libraryDone : libraryDone == kUnset);
  FUZZ_CHECK(totalRead ? total[0] == libraryTotal : libraryTotal == kUnset);
  return 0;
}
