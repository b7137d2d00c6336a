// The rater against the plain forward pass: ratings, outputs and choices,
// on networks whose layers cover every way the first layers can be split.
#include "search/candidate_rater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "search/concurrent_search.h"
#include "search/input_planes.h"
#include "search/shot_search.h"
#include "tests/search/random_layers.h"

namespace {

// Each case holds a factory instead of a network, so that every test builds its own from its own
// seed and what one test writes into the network cannot reach another.
struct ArchitectureCase {
  const char* name;
  std::function<std::unique_ptr<Network>(uint32_t seed)> make;
  bool split;  // the fast path covers it
};
// GoogleTest finds this overload by argument-dependent lookup when it prints the test parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const ArchitectureCase& c, std::ostream* os) { *os << c.name; }

// Each entry ends in 7 outputs, because the tests compare outputs 0 to 6. Tests below also pick
// entries 0 and 1 by index and WideKernelOnTheRings by name, so reordering or renaming entries
// changes what they cover. The names become test name suffixes and must stay unique and free of
// spaces or punctuation.
const ArchitectureCase kArchitectures[] = {
    {"DefaultChain",  // the placeholder's kinds and order, fewer planes
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed)
           .convolution(4, 5, 5, 1, 2, 2)
           .relu()
           .pooling(2, 2, 0)
           .convolution(6, 3, 3, 1, 1, 1)
           .relu()
           .pooling(2, 2, 0)
           .convolution(5, 3, 3, 1, 1, 1)
           .relu()
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"StrideAndPaddedPooling",  // pooling windows that straddle the border classes and the pooling border
     [](uint32_t seed) {
       // The pooling windows are 3 wide and move by 2, so neighbours overlap. The unpadded 2 x 2
       // kernel then takes one row and one column off a 32 x 16 plane, which gives the 31 x 15
       // noted below.
       return RandomNetworkBuilder(seed)
           .convolution(5, 4, 4, 2, 1, 1)
           .relu()
           .pooling(3, 2, 1)
           .convolution(3, 2, 2, 1, 0, 0)  // 31 x 15: an odd row count and a part of a vector of columns
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"NonSquareKernelPoolingWithoutReLU",
     [](uint32_t seed) {
       // With no ReLU in front of the pooling, the maxima it takes can be negative; the sigmoid
       // comes only after it.
       return RandomNetworkBuilder(seed)
           .convolution(3, 3, 5, 1, 1, 2)
           .pooling(2, 2, 0)
           .sigmoid()
           .inner_product(7)
           .sigmoid()
           .build();
     },
     true},
    {"StrideThreeNoFold",  // nothing folded: the first layer's own output feeds the rest
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed)
           .convolution(3, 5, 3, 3, 0, 1)
           .sigmoid()
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"ReLUThenConvolution",
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed)
           .convolution(4, 3, 3, 2, 2, 2)
           .relu()
           .convolution(3, 2, 2, 2, 0, 0)
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"FirstLayerReadsEightPlanes",  // two uniform planes only; then a non-square unit-stride convolution
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed, 8)
           .convolution(4, 3, 3, 1, 1, 1)
           .relu()
           .pooling(2, 2, 0)
           .convolution(3, 2, 3, 1, 0, 1)
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"ShippedLastShotShape",  // unpadded, ReLU and pooling folded, then a 1x1 convolution per pooled cell
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed)
           .convolution(6, 4, 4, 2, 0, 0)
           .relu()
           .pooling(4, 4, 0)
           .convolution(3, 1, 1, 1, 0, 0)
           .relu()
           .inner_product(5)
           .relu()
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"WideKernelOnTheRings",  // a bordered kernel whose other planes keep to its centre: still folded
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed)
           .convolution(5, 8, 8, 2, 2, 2)
           .keep_to_core(4)
           .relu()
           .pooling(4, 4, 0)
           .convolution(3, 1, 1, 1, 0, 0)
           .relu()
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"TrainedShape",  // the kinds and order the trained networks are expected to have
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed)
           .convolution(6, 3, 3, 2, 1, 1)
           .relu()
           .pooling(2, 2, 0)
           .convolution(8, 3, 3, 1, 1, 1)
           .relu()
           .pooling(2, 2, 0)
           .inner_product(16)
           .relu()
           .inner_product(7)
           .softmax()
           .build();
     },
     true},
    {"InnerProductReadsPartOfItsInput",  // the loader accepts a layer that reads less than the one before
                                         // writes
     [](uint32_t seed) {
       return RandomNetworkBuilder(seed)
           .convolution(3, 4, 4, 4, 0, 0)
           .relu()
           .inner_product(7, 100)
           .softmax()
           .build();
     },
     true},
    {"FirstLayerPooling",  // not split: the exact path, bit for bit
     [](uint32_t seed) {
       // With split false, the test expects exactly equal ratings even when the rater is asked for
       // its fast path.
       return RandomNetworkBuilder(seed)
           .pooling(4, 4, 0)
           .convolution(4, 3, 3, 1, 1, 1)
           .relu()
           .pooling(2, 2, 0)
           .inner_product(7)
           .softmax()
           .build();
     },
     false},
};

// Positions of 0, 5 and 16 stones, some on the grid's edges.
std::vector<std::vector<float>> positions() {
  // All three start as zeros, so all[0] stays the empty position and unused places in all[1]
  // remain at 0, 0. The floats are x, y pairs: the ten values below make five stones.
  std::vector<std::vector<float>> all(3, std::vector<float>(2 * kNumStones, 0.0f));
  const float five[] = {2.3f, 4.9f, 2.6f, 5.6f, 0.05f, 3.1f, 2.4f, 11.2f, 4.7f, 7.0f};
  std::copy(std::begin(five), std::end(five), all[1].begin());
  std::mt19937 rng(3);
  // The element's index parity tells x from y: even elements are x in 0 to 4.75, odd ones are y,
  // shifted by 4 to 4 to 8.75. The fixed seed makes every call return the same positions, which
  // tests that call this more than once rely on.
  for (float& c : all[2])
    c = std::uniform_real_distribution<float>(0.0f, 4.75f)(rng) + (&c - &all[2][0]) % 2 * 4.0f;
  return all;
}

// Four fixed candidates, with u and v at the ends 0 and 1 and inside, then eight drawn from a
// fixed seed. The braces guarantee that u is drawn before v, so the list is the same on every
// call.
std::vector<Candidate> candidates() {
  std::vector<Candidate> all = {{0.0f, 0.0f, 0}, {1.0f, 1.0f, 1}, {0.25f, 0.75f, 1}, {0.5f, 0.5f, 0}};
  std::mt19937 rng(11);
  for (int i = 0; i < 8; ++i) all.push_back({uniform_from_output(rng()), uniform_from_output(rng()), i % 2});
  return all;
}

using Stones = float[kNumStones][2];
// Views the flat vector as an array of pairs without copying. The vector must hold 2 * kNumStones
// floats and outlive the returned reference.
const Stones& stones_of(const std::vector<float>& flat) {
  return *reinterpret_cast<const Stones*>(flat.data());
}

class RaterAgainstPlain : public ::testing::TestWithParam<ArchitectureCase> {
 protected:
  // Runs before each parameterised test. The plain TESTs further down do not use this fixture and
  // so call init_ring_planes themselves.
  void SetUp() override { init_ring_planes(); }
};

TEST_P(RaterAgainstPlain, RatesEveryCandidateAsThePlainPass) {
  const ArchitectureCase& c = GetParam();
  auto network = c.make(21);
  for (const auto path : {CandidateRater::Path::kFast, CandidateRater::Path::kExact}) {
    const CandidateRater rater(*network, path);
    // The split is expected only when both the path and the architecture allow it; kExact must
    // report false for every case.
    const bool split = path == CandidateRater::Path::kFast && c.split;
    ASSERT_EQ(rater.split_first_layer(), split);
    RaterScratch scratch;
    for (const auto& stones : positions()) {
      rater.set_position(stones_of(stones), scratch);
      // The plain pass reads the position from the network's own input, so it is filled once per
      // position; evaluate_shot is then given only the candidate.
      build_position_planes(stones_of(stones), network->input_);
      for (const Candidate& k : candidates()) {
        const CandidateOutputs fast = rater.rate(k, scratch);
        for (const bool keep_sign : {true, false}) {
          const float plain = evaluate_shot(*network, k.u, k.v, k.spin, keep_sign);
          const float rating = rating_of(fast.data(), keep_sign);
          // A split first layer may add its terms in another order, so float rounding can differ
          // and a tolerance applies. Without the split the results must be equal.
          if (split) {
            EXPECT_NEAR(rating, plain, 1e-5f) << k.u << " " << k.v << " " << k.spin;
          } else {
            EXPECT_EQ(rating, plain) << k.u << " " << k.v << " " << k.spin;
          }
        }
        // Reads what the last evaluate_shot call left in network->output_, so this loop has to
        // come after the ratings of the same candidate.
        for (int o = 0; o < 7; ++o) {
          if (split) {
            EXPECT_NEAR(fast[o], network->output_[o], 1e-5f);
          } else {
            EXPECT_EQ(fast[o], network->output_[o]);
          }
        }
      }
    }
  }
}

TEST_P(RaterAgainstPlain, ChoosesThePlainSearchShotWithTheSameDraws) {
  auto network = GetParam().make(5);
  const CandidateRater rater(*network);
  RaterScratch scratch;
  int index = 0;
  for (const auto& stones : positions()) {
    // The three positions get shot numbers 3, 4 and 5, so both parities, and with them both values
    // of the rating's sign flag, are covered.
    const int32_t shot_num = 3 + index++;
    GameState state;
    state.shot_num_ = shot_num;
    std::copy(stones.begin(), stones.end(), &state.stones_[0][0]);
    // search_shot draws from this global engine, so it needs the same seed as the local rng below.
    // The index has already been incremented: the first position uses 41.
    random_engine.seed(40u + index);
    BestShot plain;
    search_shot(&state, *network, &plain, 25);
    std::mt19937 rng(40u + index);
    const SearchOutcome fast = search_with(rater, scratch, state.stones_, shot_num, 25, rng);
    // Equal engine states mean that both searches drew equally many numbers, not merely that they
    // ended on the same shot.
    EXPECT_EQ(rng, random_engine) << "the same draws";
    EXPECT_EQ(fast.shot.vx, plain.vx);
    EXPECT_EQ(fast.shot.vy, plain.vy);
    EXPECT_EQ(fast.shot.spin, plain.spin);
    ASSERT_TRUE(fast.found);
    EXPECT_EQ(velocity_of(fast.u, fast.v, fast.spin).vx, fast.shot.vx);
    EXPECT_EQ(fast.spin, fast.shot.spin);
    // The outcome's outputs and rating are those of its own candidate.
    CandidateOutputs again;
    const Candidate chosen{fast.u, fast.v, fast.spin};
    // Rates the chosen candidate afresh through the batch call, which is given the stones again;
    // equality is exact because the same rater computes both.
    rate_candidates(rater, scratch, state.stones_, &chosen, 1, &again);
    EXPECT_EQ(again, fast.outputs);
    EXPECT_EQ(rating_of(again.data(), shot_num % 2 == 0), fast.rating);
  }
}

// Runs both TEST_P bodies for each architecture, with the case name as suffix in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Architectures, RaterAgainstPlain, ::testing::ValuesIn(kArchitectures),
                         [](const ::testing::TestParamInfo<ArchitectureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CandidateRaterScratch, OneScratchServesRatersOfSeveralNetworksInTurn) {
  // The fixed planes' part is kept in the scratch: a scratch that goes
  // from one network to another must not rate with the first one's.
  init_ring_planes();
  const auto wide =
      std::find_if(std::begin(kArchitectures), std::end(kArchitectures),
                   [](const ArchitectureCase& c) { return std::string(c.name) == "WideKernelOnTheRings"; });
  ASSERT_NE(wide, std::end(kArchitectures));
  auto first = kArchitectures[0].make(1);
  auto second = wide->make(2);
  const CandidateRater a(*first), b(*second);
  const auto all = positions();
  const Candidate k = candidates()[2];
  RaterScratch shared, own_a, own_b;
  for (const auto& stones : all) {
    a.set_position(stones_of(stones), own_a);
    b.set_position(stones_of(stones), own_b);
    // Going back to the first rater matters: by then the shared scratch holds the second network's
    // part, which has to be replaced again. own_a and own_b each serve a single rater and give the
    // reference values.
    for (const CandidateRater* rater : {&a, &b, &a}) {
      rater->set_position(stones_of(stones), shared);
      EXPECT_EQ(rater->rate(k, shared), rater->rate(k, rater == &a ? own_a : own_b));
    }
  }
}

TEST(ConcurrentSearch, ThreadsSharingOneRaterGetWhatOneThreadGets) {
  init_ring_planes();
  auto network = kArchitectures[0].make(9);
  const CandidateRater rater(*network);
  const auto all = positions();
  const std::vector<Candidate> list = candidates();
  // Each call has its own scratch and generator; the rater, positions and candidates are shared
  // and only read. The seed also picks the position: 100 to 103 search positions 1, 2, 0 and 1,
  // and the batch call then moves the scratch on to the next one.
  auto work = [&](uint32_t seed, SearchOutcome* outcome, std::vector<CandidateOutputs>* outputs) {
    RaterScratch scratch;
    std::mt19937 rng(seed);
    *outcome = search_with(rater, scratch, stones_of(all[seed % 3]), seed, 20, rng);
    outputs->resize(list.size());
    rate_candidates(rater, scratch, stones_of(all[(seed + 1) % 3]), list.data(), list.size(),
                    outputs->data());
  };
  constexpr int kThreads = 4;
  SearchOutcome alone[kThreads], together[kThreads];
  std::vector<CandidateOutputs> alone_outputs[kThreads], together_outputs[kThreads];
  for (int t = 0; t < kThreads; ++t) work(100 + t, &alone[t], &alone_outputs[t]);
  std::vector<std::thread> threads;
  // The thread copies the lambda, but its captures are references, so all threads still use the
  // one rater. Each writes only to its own element of the result arrays.
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, 100 + t, &together[t], &together_outputs[t]);
  // Joining before the comparison ensures that every result is complete when it is read.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(together[t].u, alone[t].u);
    EXPECT_EQ(together[t].v, alone[t].v);
    EXPECT_EQ(together[t].spin, alone[t].spin);
    EXPECT_EQ(together[t].outputs, alone[t].outputs);
    EXPECT_EQ(together_outputs[t], alone_outputs[t]);
  }
}

TEST(ConcurrentSearch, NoSamplesDrawNothingAndPlayTheFallback) {
  init_ring_planes();
  auto network = kArchitectures[1].make(1);
  const CandidateRater rater(*network);
  RaterScratch scratch;
  const float stones[kNumStones][2] = {};
  // Two generators with the same seed: if the search drew even one number, rng would no longer
  // equal untouched.
  std::mt19937 rng(8), untouched(8);
  const SearchOutcome outcome = search_with(rater, scratch, stones, 0, 0, rng);
  EXPECT_EQ(rng, untouched);
  EXPECT_FALSE(outcome.found);
  EXPECT_EQ(outcome.spin, 1);
  EXPECT_EQ(outcome.shot.vx, fallback_shot().vx);
  EXPECT_EQ(outcome.shot.vy, fallback_shot().vy);
}

}  // namespace
