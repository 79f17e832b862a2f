#pragma once
// The one hash of a modem's name that shards the fleet and spreads its fetches: 64-bit FNV-1a
// over the name's bytes, then MurmurHash3's 64-bit finaliser (fmix64), which spreads FNV's
// last bytes over every bit. Only bytes and 64-bit unsigned arithmetic, so the value is the
// same on every machine and must stay the same in every version: a change would move modems
// between shards and shift their fetch phases.
#include <cstdint>
#include <string_view>

namespace monitor {

inline constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

// 64-bit FNV-1a of the bytes.
inline constexpr std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = kFnvOffset;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

// MurmurHash3's fmix64: a bijection of 64 bits in which every input bit reaches every output
// bit.
inline constexpr std::uint64_t Fmix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return x;
}

// The hash of a modem's name.
inline constexpr std::uint64_t NameHash(std::string_view name) { return Fmix64(Fnv1a64(name)); }

}  // namespace monitor
