/*
 * Pins down the MIX language and the choice of an entry from it. parse_policy_mix turns text into
 * entries that carry kind, name, weight and side, and pick_entry maps a 32-bit random number to an
 * index into that list. The picks are tested with the numbers right at the borders between
 * entries, so no random engine is needed.
 */
#include "training/selfplay/policy_mix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selfplay {
namespace {

TEST(PolicyMix, ReadsEntriesWithNamesWeightsAndNetworkArguments) {
  std::vector<PolicyEntry> e;
  std::string error;
  // The name keeps the directory and sample count but drops the weight, so the third entry is
  // named network:nets/g1:200 and has weight 2. The last entry gives no weight and gets 1.
  ASSERT_TRUE(parse_policy_mix("heuristic:0.75,random:0.25,network:nets/g1:200:2,random", &e, &error))
      << error;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, PolicyKind::kHeuristic);
  EXPECT_EQ(e[0].name, "heuristic");
  EXPECT_EQ(e[0].weight, 0.75);
  EXPECT_EQ(e[1].kind, PolicyKind::kRandom);
  EXPECT_EQ(e[2].kind, PolicyKind::kNetwork);
  EXPECT_EQ(e[2].name, "network:nets/g1:200");
  EXPECT_EQ(e[2].dir, "nets/g1");
  EXPECT_EQ(e[2].samples, 200);
  EXPECT_EQ(e[2].weight, 2.0);
  EXPECT_EQ(e[3].name, "random");
  EXPECT_EQ(e[3].weight, 1.0);
}

TEST(PolicyMix, RefusesMalformedEntries) {
  // NaN needs its own case because it compares false with everything, so a plain test for weight
  // <= 0 would let it through. The count 99999999999 does not fit in 32 bits and must not wrap to
  // a usable value.
  const char* cases[] = {"",
                         ",",
                         "random,",
                         "greedy:1",
                         "Random:1",
                         "random:0",
                         "random:-1",
                         "random:nan",
                         "random:inf",
                         "random:1x",
                         "random:1:2",
                         "heuristic:",
                         "network",
                         "network:nets",
                         "network::10",
                         "network:nets:0",
                         "network:nets:-5",
                         "network:nets:1000001",
                         "network:nets:99999999999",
                         "network:nets:10:1:1",
                         "random|",
                         "|heuristic",
                         "random|heuristic|random",
                         "random,|heuristic"};
  for (const char* mix : cases) {
    std::vector<PolicyEntry> e;
    std::string error;
    EXPECT_FALSE(parse_policy_mix(mix, &e, &error)) << mix;
    EXPECT_FALSE(error.empty()) << mix;
  }
}

TEST(PolicyMix, PicksEntriesInProportionToTheirWeights) {
  std::vector<PolicyEntry> e;
  std::string error;
  ASSERT_TRUE(parse_policy_mix("heuristic:3,random:1", &e, &error));
  // Weights 3 and 1 split the 2^32 values at 3221225472, which already belongs to the second
  // entry. A float could not tell 3221225471 from it, and the largest value must still land on the
  // last entry.
  EXPECT_EQ(pick_entry(e, 0u), 0u);
  EXPECT_EQ(pick_entry(e, 3221225471u), 0u);  // just under 3/4 of 2^32
  EXPECT_EQ(pick_entry(e, 3221225472u), 1u);
  EXPECT_EQ(pick_entry(e, 4294967295u), 1u);
}

// A two-sided MIX: each side's entries, indexed across both, A's first, and
// each side's picks only among its own entries, by its own weights.
TEST(PolicyMix, TwoSidedMixKeepsEachSidesEntriesApart) {
  std::vector<PolicyEntry> e;
  std::string error;
  ASSERT_TRUE(parse_policy_mix("heuristic:3,random:1", &e, &error));
  EXPECT_FALSE(two_sided(e));
  // The vector still holds the two entries of the first parse; a size of 3 shows that they are
  // replaced, not added to.
  ASSERT_TRUE(parse_policy_mix("network:nets/g1:200:3,random:1|heuristic", &e, &error)) << error;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(two_sided(e));
  EXPECT_EQ(e[0].name, "network:nets/g1:200");
  EXPECT_EQ(e[0].side, 0);
  EXPECT_EQ(e[1].side, 0);
  EXPECT_EQ(e[2].kind, PolicyKind::kHeuristic);
  EXPECT_EQ(e[2].side, 1);
  // Side 0 splits at the same border as a one-sided 3:1 mix. Side 1 has a single entry, so both
  // extremes give 2, its index in the whole list and not within the side.
  const struct {
    uint32_t r;
    int side;
    size_t entry;
  } picks[] = {{0u, 0, 0u},          {3221225471u, 0, 0u}, {3221225472u, 0, 1u},
               {4294967295u, 0, 1u}, {0u, 1, 2u},          {4294967295u, 1, 2u}};
  for (const auto& p : picks) EXPECT_EQ(pick_entry(e, p.r, p.side), p.entry) << p.r << " side " << p.side;
}

}  // namespace
}  // namespace selfplay
