/*
 * Checks self-play generation from a MIX string to finished records: options are parsed,
 * generate() plays the ends, and the tests compare the result with a replay on the simulator, the
 * player's search or a second run. Shots and positions are compared exactly, without a tolerance.
 * Seeds are fixed, so the checks that each policy or side turns up at least once depend on the
 * seed and on the order of the random draws. Tests that need files keep them in a ScratchDir.
 */
#include "training/selfplay/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "forward_cnn/network_loader.h"
#include "match/game_state.h"
#include "search/concurrent_search.h"
#include "search/input_planes.h"
#include "search/shot_search.h"
#include "sim/simulator.h"
#include "tests/support/scratch_dir.h"
#include "tools/curling_net/random_network.h"

namespace selfplay {
namespace {

// Keeps the MIX both as text, which is compared with the file header, and as parsed entries, which
// Record::policy indexes. Parsing is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
GenerateOptions options_for(const std::string& mix, uint32_t ends) {
  GenerateOptions o;
  o.seed = 11;
  o.shard = 2;
  o.ends = ends;
  o.policy_text = mix;
  std::string error;
  EXPECT_TRUE(parse_policy_mix(mix, &o.policies, &error)) << error;
  return o;
}

// Sixteen small random networks, enough for the network policy to search with.
void write_small_networks(const std::string& dir) {
  // One engine runs on through the loop, so the networks differ from each other but are the same
  // in each run.
  std::mt19937 rng(5);
  for (int k = 1; k <= 16; ++k) {
    std::FILE* out = std::fopen((dir + "/" + std::to_string(k) + "net.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(write_random_network(out, small_architecture(), rng));
    std::fclose(out);
  }
}

sim::Position position_of(const float* xy) {
  sim::Position p;
  for (int k = 0; k < sim::kNumStones; ++k) p[k] = sim::Stone{xy[2 * k], xy[2 * k + 1]};
  return p;
}

// Every record replays on the simulator: its thrown shot from `before` gives
// `after`, which is the next record's `before`; the end's score and label
// are those of its last position; each candidate is the asked shot.
TEST(SelfplayGenerator, EndsReplayOnTheSimulatorWithEveryPolicy) {
  ScratchDir nets;
  write_small_networks(nets.path().string());
  const GenerateOptions o = options_for("heuristic:1,random:1,network:" + nets.path().string() + ":3:1", 3);
  const RecordFile file = generate(o);
  ASSERT_EQ(file.records.size(), 3u * kShotsPerEnd);
  EXPECT_EQ(file.header.ends, 3u);
  EXPECT_EQ(file.header.seed, 11u);
  EXPECT_EQ(file.header.shard, 2u);
  EXPECT_STREQ(file.header.policy, o.policy_text.c_str());

  sim::Simulator simulator;
  int used[3] = {};
  for (size_t i = 0; i < file.records.size(); ++i) {
    const Record& r = file.records[i];
    SCOPED_TRACE("record " + std::to_string(i));
    ASSERT_EQ(r.end, static_cast<int32_t>(i / kShotsPerEnd));
    ASSERT_EQ(r.shot, static_cast<int32_t>(i % kShotsPerEnd));
    ASSERT_GE(r.policy, 0);
    ASSERT_LT(r.policy, 3);
    ++used[r.policy];
    const sim::Position before = position_of(r.before);
    if (r.shot == 0) {
      for (const sim::Stone& s : before) EXPECT_FALSE(s.present());
    } else {
      EXPECT_EQ(std::memcmp(r.before, file.records[i - 1].after, sizeof(r.before)), 0);
    }
    for (int k = r.shot; k < sim::kNumStones; ++k) EXPECT_FALSE(before[k].present()) << "stone " << k;

    // The thrown velocity is replayed, not the asked one, because it is the one that leads to
    // r.after. The free-guard setting must be the generator's own, since it can turn a shot into a
    // foul.
    const sim::ShotResult replay =
        simulator.simulate(before, r.shot, sim::Shot{r.thrown_vx, r.thrown_vy, r.thrown_spin}, o.free_guard);
    const sim::Position after = position_of(r.after);
    for (int k = 0; k < sim::kNumStones; ++k) {
      EXPECT_EQ(replay.after[k].x, after[k].x) << "stone " << k;
      EXPECT_EQ(replay.after[k].y, after[k].y) << "stone " << k;
    }
    EXPECT_EQ(replay.foul, r.foul != 0);
    EXPECT_EQ(r.thrown_spin, r.asked_spin);

    if (o.policies[r.policy].kind == PolicyKind::kHeuristic) {
      // For the heuristic, u and v are the asked velocity scaled to the search's window: vx from
      // -3.1 to 3.1 and vy from -33.7 to -26.7 become 0 to 1. For example, vx 0 and vy -30.2 give
      // 0.5 for both.
      EXPECT_EQ(r.u, (r.asked_vx + 3.1f) / 6.2f);
      EXPECT_EQ(r.v, (r.asked_vy + 33.7f) / 7.0f);
    } else {
      // Drawn from the search's window and thrown as the search maps it.
      EXPECT_TRUE(r.u >= 0.0f && r.u <= 1.0f && r.v >= 0.0f && r.v <= 1.0f);
      const BestShot b = velocity_of(r.u, r.v, r.spin);
      EXPECT_EQ(r.asked_vx, b.vx);
      EXPECT_EQ(r.asked_vy, b.vy);
    }
    EXPECT_EQ(r.spin, r.asked_spin);

    // Integer division gives the number of the end, and the record just before the next end's
    // first is its last one. All shots of an end therefore share one score and label.
    const Record& last = file.records[(i / kShotsPerEnd + 1) * kShotsPerEnd - 1];
    EXPECT_EQ(r.end_score, sim::score(position_of(last.after)));
    EXPECT_EQ(r.label, label_of(r.end_score));
  }
  for (int p = 0; p < 3; ++p) EXPECT_GT(used[p], 0) << "policy " << p << " never chosen";
}

// The network policy searches with the end's generator through search_with;
// from the same generator state it must choose what the player's own search
// chooses, or the data would teach a search the player does not run.
TEST(SelfplayGenerator, NetworkPolicySearchesAsThePlayerDoes) {
  ScratchDir nets;
  write_small_networks(nets.path().string());
  auto network = std::make_unique<Network>();
  std::ostringstream diagnostics;
  ASSERT_EQ(load_network(*network, (nets.path() / "8net.txt").string(), diagnostics).status,
            LoadStatus::kLoaded);
  init_ring_planes();
  GameState state;
  state.shot_num_ = 7;
  const float stones[4][2] = {{2.4f, 5.0f}, {1.9f, 6.1f}, {2.6f, 8.3f}, {2.2f, 4.4f}};
  for (int k = 0; k < 4; ++k) std::copy(stones[k], stones[k] + 2, state.stones_[k]);
  for (int32_t samples : {1, 7}) {
    // search_shot draws from the global random_engine, search_with from the engine passed in. Both
    // are seeded anew on each pass, so they start in the same state whatever the pass before used
    // up.
    random_engine.seed(99);
    BestShot player;
    search_shot(&state, *network, &player, samples);
    std::mt19937 rng(99);
    const SearchOutcome ours = search_with(state.stones_, state.shot_num_, *network, rng, samples);
    EXPECT_EQ(ours.shot.vx, player.vx) << samples;
    EXPECT_EQ(ours.shot.vy, player.vy) << samples;
    EXPECT_EQ(ours.shot.spin, player.spin) << samples;
    // Takes one more number from each engine after the searches. Equal numbers show that both
    // engines stopped at the same point, which equal shots alone would not prove.
    EXPECT_EQ(rng(), random_engine()) << "different number of draws, samples " << samples;
  }
}

TEST(SelfplayGenerator, OutputDependsOnSeedAndShardButNotOnThreads) {
  ScratchDir dir;
  auto bytes_of = [&](GenerateOptions o, const std::string& name) {
    const std::string path = (dir.path() / name).string();
    write_record_file(path, generate(o));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // Sized to the exact length expected, so a shorter file shows up as a low fread count.
    std::string bytes(static_cast<size_t>(kHeaderSize + o.ends * kShotsPerEnd * sizeof(Record)), '\0');
    EXPECT_EQ(std::fread(&bytes[0], 1, bytes.size(), in), bytes.size());
    std::fclose(in);
    return bytes;
  };
  GenerateOptions o = options_for("heuristic:0.25,random:0.75", 6);
  const std::string one = bytes_of(o, "one.bin");
  o.threads = 4;
  EXPECT_EQ(bytes_of(o, "four.bin"), one);
  o.shard = 3;
  // Shard and seed are stored in the header, which would differ in any case, so only the bytes of
  // the records are compared.
  EXPECT_NE(bytes_of(o, "shard.bin").substr(kHeaderSize), one.substr(kHeaderSize));
  o.shard = 2;
  o.seed = 12;
  EXPECT_NE(bytes_of(o, "seed.bin").substr(kHeaderSize), one.substr(kHeaderSize));
}

// A two-sided MIX: in every end one side throws only from A's entries and
// the other only from B's, and over the ends each MIX throws first.
TEST(SelfplayGenerator, TwoSidedMixGivesEachSideOfAnEndItsOwnEntries) {
  // Entries are numbered across both sides: 0 is A's heuristic, 1 and 2 are B's two random
  // entries.
  const GenerateOptions o = options_for("heuristic|random:1,random:1", 24);
  const RecordFile file = generate(o);
  int a_first = 0;
  for (uint32_t end = 0; end < o.ends; ++end) {
    const Record* r = &file.records[static_cast<size_t>(end) * kShotsPerEnd];
    const bool a_throws_first = r[0].policy == 0;
    a_first += a_throws_first;
    for (uint32_t shot = 0; shot < kShotsPerEnd; ++shot) {
      // Sides alternate from shot to shot. If B opens the end, a_throws_first is false, so shot 0
      // gives true == false, which is B's, and shot 1 gives false == false, which is A's.
      const bool a_side = (shot % 2 == 0) == a_throws_first;
      if (a_side)
        EXPECT_EQ(r[shot].policy, 0) << "end " << end << " shot " << shot;
      else
        EXPECT_TRUE(r[shot].policy == 1 || r[shot].policy == 2) << "end " << end << " shot " << shot;
    }
  }
  EXPECT_GT(a_first, 0);
  EXPECT_LT(a_first, static_cast<int>(o.ends));
}

TEST(SelfplayGenerator, UnusableNetworkSetIsReportedNotPlayed) {
  ScratchDir dir;
  // The MIX itself is well formed, so parsing succeeds and the empty directory comes to light only
  // in generate().
  const GenerateOptions o = options_for("network:" + dir.path().string() + ":3", 1);
  try {
    generate(o);
    FAIL() << "generated without networks";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("1net.txt"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace selfplay
