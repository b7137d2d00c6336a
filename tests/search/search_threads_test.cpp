/*
 * Checks that spreading a search over a pool of threads changes nothing in its outcome. A
 * search_with call on one seeded generator gives the reference, and pools of several sizes repeat
 * the search from the same seed, network and position, with exact equality required.
 */
#include "search/search_threads.h"

#include <gtest/gtest.h>

#include "search/input_planes.h"
#include "tests/search/random_layers.h"

namespace {

TEST(SearchThreads, AnyThreadCountChoosesTheShotOfOneThreadFromTheSameDraws) {
  init_ring_planes();
  auto network = RandomNetworkBuilder(17)
                     .convolution(4, 5, 5, 1, 2, 2)
                     .relu()
                     .pooling(2, 2, 0)
                     .convolution(4, 3, 3, 1, 1, 1)
                     .relu()
                     .inner_product(7)
                     .softmax()
                     .build();
  const CandidateRater rater(*network);
  const float stones[kNumStones][2] = {{2.3f, 4.9f}, {2.6f, 5.6f}, {1.9f, 4.2f}};
  // 300 samples: more than one round of candidates, and a partial last one.
  for (const int32_t samples : {1, 300}) {
    RaterScratch scratch;
    std::mt19937 one(77);
    // This call advances `one`, which from here on holds the generator state that each pool search
    // must also end in.
    const SearchOutcome expected = search_with(rater, scratch, stones, 5, samples, one);
    for (const int32_t threads : {1, 2, 5}) {
      // In the round with one sample, the larger pools have more threads than samples.
      SearchThreads pool(threads);
      EXPECT_EQ(pool.threads(), threads);
      for (int repeat = 0; repeat < 2; ++repeat) {  // the pool serves search after search
        std::mt19937 rng(77);
        const SearchOutcome outcome = pool.search(rater, stones, 5, samples, rng);
        EXPECT_EQ(rng, one) << threads;
        EXPECT_EQ(outcome.u, expected.u) << threads;
        EXPECT_EQ(outcome.v, expected.v) << threads;
        EXPECT_EQ(outcome.spin, expected.spin) << threads;
        EXPECT_EQ(outcome.outputs, expected.outputs) << threads;
      }
    }
  }
}

}  // namespace
