#pragma once
// Splitting one modems file among N monitors (--shard K/N): each modem goes to the shard of
// the highest weight for its name (rendezvous, or highest-random-weight, hashing), where
//   weight(name, k) = fmix64(fnv1a64(name) + k * 0x9E3779B97F4A7C15)   (mod 2^64)
// for the shards k = 1 .. N (ties, which need a 64-bit collision, go to the lower k). Each
// modem falls to exactly one shard, every monitor computes the same split with no word to
// the others, and going from N to N + 1 shards moves only the modems whose weight for the
// new shard beats all their others, about 1/(N + 1) of them, each to the new shard.
#include <cstdint>
#include <string>
#include <string_view>

namespace monitor {

// Shard `index` of `count`, numbered from 1; 1 of 1 is the whole fleet.
struct Shard {
  int index = 1;
  int count = 1;
};

// The most shards a fleet may be split into.
inline constexpr int kMostShards = 1000;

// "K/N" with 1 <= K <= N <= kMostShards. False with *error saying what is wrong.
bool ParseShard(const std::string& text, Shard* out, std::string* error);

// The weight of a name for shard k (rendezvous hashing).
std::uint64_t ShardWeight(std::string_view name, int k);

// The shard (1 .. count) the name falls to.
int ShardOf(std::string_view name, int count);

// True when the name falls to the shard.
inline bool InShard(std::string_view name, const Shard& shard) {
  return shard.count <= 1 || ShardOf(name, shard.count) == shard.index;
}

}  // namespace monitor
