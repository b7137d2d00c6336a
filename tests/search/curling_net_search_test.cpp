// Process tests of `curling-net search` on a generated placeholder network.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "forward_cnn/network_loader.h"
#include "search/input_planes.h"
#include "search/shot_search.h"
#include "tests/search/run_process.h"

namespace {

const std::string kTool = CURLING_NET_PATH;
const char* kStones = "2.3 4.95 2.55 5.4 1.7 4.1 2.4 7.1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

// One network of the small placeholder architecture (its first layer is a
// strided convolution, so the fast path splits it).
const std::string& network_file() {
  // The static makes the command generate the networks once per process, on first use. EXPECT is
  // used because an ASSERT cannot return from a lambda that yields a value.
  static const std::string path = [] {
    const std::string dir = removed_at_exit(::testing::TempDir() + "search_nets_" + std::to_string(getpid()));
    const ProcessResult r = run_process(kTool, {"random", dir, "--small", "--seed", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir + "/6net.txt";
  }();
  return path;
}

// Runs the command with a fixed seed and returns its output lines, the reply first and the rating
// second. A failed run is recorded but does not stop the caller, which therefore checks the line
// count before indexing.
std::vector<std::string> search(const std::vector<std::string>& extra, int shot_num = 5, int samples = 60) {
  std::vector<std::string> args = {"search",   network_file(), "--shot-num", std::to_string(shot_num),
                                   "--stones", kStones,        "--samples",  std::to_string(samples),
                                   "--seed",   "4242"};
  args.insert(args.end(), extra.begin(), extra.end());
  const ProcessResult r = run_process(kTool, args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    result.push_back(r.out.substr(start, end - start));
  return result;
}

// Repeats the search in process with the same network, stones, shot number and sample count, and
// expects the command to print the same reply.
TEST(SearchCommand, PlainPathRepliesAsThePlayersSearchSeededWithK) {
  const std::vector<std::string> plain = search({"--plain"});
  ASSERT_EQ(plain.size(), 2u);
  auto network = std::make_unique<Network>();
  ASSERT_EQ(load_network(*network, network_file(), std::cerr).status, LoadStatus::kLoaded);
  init_ring_planes();
  GameState state;
  state.shot_num_ = 5;
  const std::vector<float> stones = {2.3f, 4.95f, 2.55f, 5.4f, 1.7f, 4.1f, 2.4f, 7.1f};
  std::copy(stones.begin(), stones.end(), &state.stones_[0][0]);
  // search_shot draws from this shared engine, so it must be seeded right before the call with the
  // value that search passes as --seed.
  random_engine = std::mt19937(4242u);
  BestShot shot;
  search_shot(&state, *network, &shot, 60);
  char reply[64];
  // The reply is compared as text, so the format must match the command's, with six decimals for
  // each velocity.
  std::snprintf(reply, sizeof reply, "BESTSHOT %f %f %d", shot.vx, shot.vy, shot.spin);
  EXPECT_EQ(plain[0], reply);
}

// Shots 0 and 5 cover both signs of the rating. The reply must match the plain path exactly for
// each thread count, while the rating may differ by 1e-5, as the split first layer can round
// differently.
TEST(SearchCommand, FastPathAndAnyThreadCountGiveThePlainShot) {
  for (const int shot_num : {0, 5}) {
    const std::vector<std::string> plain = search({"--plain"}, shot_num);
    ASSERT_EQ(plain.size(), 2u);
    // The empty entry runs the fast path with the command's default thread count.
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {}, {"--threads", "1"}, {"--threads", "2"}, {"--threads", "5"}}) {
      const std::vector<std::string> fast = search(extra, shot_num);
      ASSERT_EQ(fast.size(), 2u);
      EXPECT_EQ(fast[0], plain[0]);
      EXPECT_NEAR(std::strtod(fast[1].c_str(), nullptr), std::strtod(plain[1].c_str(), nullptr), 1e-5);
    }
  }
}

TEST(SearchCommand, NoSamplesPlayTheFallbackAtTheFloorRating) {
  const std::vector<std::string> out = search({}, 5, 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "BESTSHOT 0.000000 -30.200001 1");
  EXPECT_EQ(out[1], "-1000");
}

TEST(SearchCommand, FailsClearlyOnBadInput) {
  const std::string net = network_file();
  const std::string missing = ::testing::TempDir() + "no_such_net.txt";
  // Builds a full command line and puts the change at its end, so a case names just the option it
  // is about.
  auto with = [&](const std::string& file, std::vector<std::string> change) {
    std::vector<std::string> args = {"search", file,        "--shot-num", "0",      "--stones",
                                     kStones,  "--samples", "5",          "--seed", "1"};
    args.insert(args.end(), change.begin(), change.end());
    return args;
  };
  // Several values lie one step past a limit: 4294967296 is 2^32, too large for a 32-bit seed, and
  // 16 follows the last shot number. A bare --threads checks an option without its value.
  const std::vector<std::vector<std::string>> cases = {
      {"search"},
      {"search", "--shot-num", "0"},
      {"search", net, "--stones", kStones, "--samples", "5", "--seed", "1"},
      with(net, {"--samples", "-1"}),
      with(net, {"--samples", "10000001"}),
      with(net, {"--seed", "4294967296"}),
      with(net, {"--threads", "0"}),
      with(net, {"--threads"}),
      with(net, {"--shot-num", "16"}),
      with(net, {"--stones", "1 2 3"}),
      with(net, {"--bogus", "1"}),
      with(missing, {}),
  };
  expect_clean_failures(kTool, cases, "curling-net search: ");
}

}  // namespace
