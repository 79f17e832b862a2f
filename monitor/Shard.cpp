/*
 * Reads the K/N option and picks the shard of a modem name. ShardOf hashes the name once and
 * scores that hash against each shard number; ShardWeight gives one such score by the same path,
 * so the two agree.
 */
#include "monitor/Shard.h"

#include "monitor/NameHash.h"
#include "tools/ToolCli.h"

namespace monitor {

namespace {

std::uint64_t Weight(std::uint64_t nameFnv, int k) {
  return Fmix64(nameFnv + static_cast<std::uint64_t>(k) * kGoldenGamma);
}

}  // namespace

bool ParseShard(const std::string& text, Shard* out, std::string* error) {
  const std::size_t slash = text.find('/');
  long long index = 0;
  long long count = 0;
  if (slash == std::string::npos ||
      !cli::ParseNumber(text.substr(0, slash).c_str(), 1, kMostShards, &index) ||
      !cli::ParseNumber(text.substr(slash + 1).c_str(), 1, kMostShards, &count)) {
    *error = "not K/N (shard K of N, 1 <= K <= N <= " + std::to_string(kMostShards) + ")";
    return false;
  }
  // Each number was held to 1..kMostShards on its own, so 5/3 gets this far and is refused here.
  if (index > count) {
    *error =
        "shard " + std::to_string(index) + " of " + std::to_string(count) + ": K is from 1 to N";
    return false;
  }
  out->index = static_cast<int>(index);
  out->count = static_cast<int>(count);
  return true;
}

std::uint64_t ShardWeight(std::string_view name, int k) { return Weight(Fnv1a64(name), k); }

int ShardOf(std::string_view name, int count) {
  const std::uint64_t base = Fnv1a64(name);
  int best = 1;
  std::uint64_t bestWeight = 0;
  for (int k = 1; k <= count; ++k) {
    const std::uint64_t weight = Weight(base, k);
    // The strict comparison leaves a tie with the lower k; a count below 1 skips the loop and
    // gives 1.
    if (k == 1 || weight > bestWeight) {
      best = k;
      bestWeight = weight;
    }
  }
  return best;
}

}  // namespace monitor
