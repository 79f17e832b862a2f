// Splitting a modems file among monitors: the hash is the documented one (FNV-1a vectors, and
// names whose shards are pinned, so that no version moves a modem between shards), every
// name falls to exactly one shard, and one shard more moves only the modems the new shard
// takes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "monitor/NameHash.h"
#include "monitor/Shard.h"

namespace {

std::vector<std::string> FleetNames(int count) {
  std::vector<std::string> names;
  for (int k = 1; k <= count; ++k) names.push_back("sim-" + std::to_string(k));
  return names;
}

TEST(Shard, HashesNamesByFnv1aAndTheMurmurFinaliser) {
  // The published FNV-1a 64-bit vectors.
  EXPECT_EQ(monitor::Fnv1a64(""), 0xCBF29CE484222325ULL);
  EXPECT_EQ(monitor::Fnv1a64("a"), 0xAF63DC4C8601EC8CULL);
  EXPECT_EQ(monitor::Fnv1a64("foobar"), 0x85944171F73967E8ULL);
  EXPECT_EQ(monitor::Fmix64(0), 0u);
  // Pinned: a change here moves modems between the shards of running monitors.
  const struct {
    const char* name;
    int of2, of3, of4;
    std::uint64_t hash;
  } pinned[] = {
      {"north-dish", 1, 3, 3, 0x4440CEEAAE415A4EULL},
      {"south-dish", 2, 2, 4, 0x01C443A44F121224ULL},
      {"sim-1", 1, 1, 1, 0x94C6DBB93C14E3FFULL},
      {"sim-2", 2, 2, 2, 0x44C73F29242ABA24ULL},
      {"sim-3", 1, 3, 4, 0x0B363A9C6535F1CAULL},
      {"10.20.0.40", 2, 2, 2, 0x8E162B73AABF34A7ULL},
      {"[fd00::7]:21", 1, 1, 4, 0x3D623278EC58D97EULL},
      {"hub-7", 2, 3, 3, 0x35D58DDB7DCAF8B7ULL},
  };
  for (const auto& p : pinned) {
    EXPECT_EQ(monitor::NameHash(p.name), p.hash) << p.name;
    EXPECT_EQ(monitor::ShardOf(p.name, 1), 1) << p.name;
    EXPECT_EQ(monitor::ShardOf(p.name, 2), p.of2) << p.name;
    EXPECT_EQ(monitor::ShardOf(p.name, 3), p.of3) << p.name;
    EXPECT_EQ(monitor::ShardOf(p.name, 4), p.of4) << p.name;
  }
  EXPECT_EQ(monitor::ShardWeight("sim-1", 1), 0xFEA4E268D3A996C6ULL);
}

TEST(Shard, ThreeShardsOfThreeThousandModemsHoldEachModemOnce) {
  const std::vector<std::string> names = FleetNames(3000);
  std::map<int, int> sizes;
  for (const std::string& name : names) {
    int holders = 0;
    for (int k = 1; k <= 3; ++k) {
      holders += monitor::InShard(name, {k, 3}) ? 1 : 0;
    }
    EXPECT_EQ(holders, 1) << name;
    ++sizes[monitor::ShardOf(name, 3)];
  }
  ASSERT_EQ(sizes.size(), 3u);
  for (const auto& [shard, size] : sizes) {
    EXPECT_GE(shard, 1);
    EXPECT_LE(shard, 3);
    // About a third each (the binomial's spread is about 26 modems).
    EXPECT_NEAR(size, 1000, 100) << "shard " << shard;
  }
}

TEST(Shard, AFourthShardTakesAboutAQuarterAndMovesNothingElse) {
  const std::vector<std::string> names = FleetNames(3000);
  int moved = 0;
  for (const std::string& name : names) {
    const int before = monitor::ShardOf(name, 3);
    const int after = monitor::ShardOf(name, 4);
    if (after == before) continue;
    ++moved;
    EXPECT_EQ(after, 4) << name << " moved from shard " << before << " to another old one";
  }
  EXPECT_LE(moved, 3000 * 28 / 100);
  EXPECT_GE(moved, 3000 * 22 / 100) << "the new shard takes its share";
  RecordProperty("moved_of_3000", moved);
  // Every step from N to N + 1 shards, likewise.
  for (int n = 1; n < 12; ++n) {
    int steps = 0;
    for (const std::string& name : names) {
      const int after = monitor::ShardOf(name, n + 1);
      if (after != monitor::ShardOf(name, n)) {
        ++steps;
        EXPECT_EQ(after, n + 1) << name;
      }
    }
    EXPECT_NEAR(steps, 3000.0 / (n + 1), 3000.0 * 0.03) << n << " to " << n + 1;
  }
}

TEST(Shard, ParsesKOfN) {
  const struct {
    const char* text;
    bool good;
    int index, count;
  } cases[] = {
      {"1/1", true, 1, 1},     {"2/3", true, 2, 3},
      {"3/3", true, 3, 3},     {"1000/1000", true, 1000, 1000},
      {"0/3", false, 0, 0},    {"4/3", false, 0, 0},
      {"1/0", false, 0, 0},    {"1-3", false, 0, 0},
      {"1/", false, 0, 0},     {"/3", false, 0, 0},
      {"a/3", false, 0, 0},    {"1/3/5", false, 0, 0},
      {"1/1001", false, 0, 0}, {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    monitor::Shard shard{7, 9};
    std::string error;
    EXPECT_EQ(monitor::ParseShard(c.text, &shard, &error), c.good) << c.text;
    if (c.good) {
      EXPECT_EQ(shard.index, c.index) << c.text;
      EXPECT_EQ(shard.count, c.count) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
      EXPECT_EQ(shard.index, 7) << "a refused text changes nothing: " << c.text;
    }
  }
}

}  // namespace
