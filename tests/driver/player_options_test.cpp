/*
 * Runs argument lists through parse_player_options() and checks the verdict and, for accepted
 * lists, the thread count.
 */
#include "driver/player_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PlayerOptions, ThreadsDefaultToOneAndTakeOnlyACountInRange) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    int32_t threads;
  };
  // 256 is the largest accepted count and 257 the first refused. The 20-digit value fits no 64-bit
  // integer, so it must be refused and not wrapped into range.
  const Case cases[] = {{{}, true, 1},
                        {{"--threads", "4"}, true, 4},
                        {{"--threads", "256"}, true, 256},
                        {{"--threads", "0"}, false, 1},
                        {{"--threads", "257"}, false, 1},
                        {{"--threads", "-2"}, false, 1},
                        {{"--threads", "3x"}, false, 1},
                        {{"--threads", ""}, false, 1},
                        {{"--threads"}, false, 1},
                        {{"--thread", "2"}, false, 1},
                        {{"extra"}, false, 1},
                        {{"--threads", "99999999999999999999"}, false, 1}};
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"curling-player"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PlayerOptions options;
    EXPECT_EQ(parse_player_options(static_cast<int>(argv.size()), argv.data(), &options), c.ok)
        << argv.size();
    // After a refusal the count is not compared, so the 1 in those rows is only a filler.
    if (c.ok) {
      EXPECT_EQ(options.threads, c.threads);
    }
  }
}

}  // namespace
