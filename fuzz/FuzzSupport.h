#pragma once
// What the fuzz targets share: a check that stops the run as a finding, and a scratch folder
// of the process's own, removed when it ends.
#include <cstddef>
#include <cstdint>
#include <string>

// A property every input must keep. A broken one is printed and aborts, which libFuzzer
// records as a crash with the input that caused it.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : fuzz::Broken(#condition, __FILE__, __LINE__))

namespace fuzz {

[[noreturn]] void Broken(const char* condition, const char* file, int line);

// A new folder under $TMPDIR (or /tmp), made on the first call and removed at exit.
const std::string& ScratchDir();

// The input as text: its bytes up to the first zero byte.
std::string Text(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
