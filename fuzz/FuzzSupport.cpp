/*
 * Gives the fuzz targets a failure report that aborts, a scratch folder made on demand whose path
 * is kept for the whole process, and a conversion of raw input to text.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

void Broken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::abort();
}

namespace {
std::string scratch;
void RemoveScratch() {
  std::error_code ignored;
  // The error_code overload reports a failed removal there instead of throwing a filesystem error
  // during exit.
  std::filesystem::remove_all(scratch, ignored);
}
}  // namespace

const std::string& ScratchDir() {
  if (scratch.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/savro-fuzz-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    scratch = pattern;
    std::atexit(RemoveScratch);
  }
  return scratch;
}

std::string Text(const std::uint8_t* data, std::size_t size) {
  const void* zero = std::memchr(data, 0, size);
  // Without a zero byte the whole input is taken.
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
  return std::string(reinterpret_cast<const char*>(data), n);
}

}  // namespace fuzz
