/*
 * Runs one shot search from the command line and prints the chosen shot with its rating. The
 * arguments are parsed before the network is loaded, and the ring planes are set up before either
 * search path starts. With --plain each candidate goes through the network's own forward pass;
 * otherwise a CandidateRater and SearchThreads do the work. Both paths use the generator seeded
 * from --seed and return a SearchOutcome, which is printed in one place.
 */
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "forward_cnn/network.h"
#include "forward_cnn/network_loader.h"
#include "search/candidate_rater.h"
#include "search/input_planes.h"
#include "search/search_rounds.h"
#include "search/search_threads.h"
#include "search/shot_search.h"
#include "tools/curling_net/commands.h"
#include "tools/curling_net/network_file.h"
#include "tools/curling_net/position_args.h"

namespace {

// Must stay within int32_t, because the parsed count is cast to that type.
constexpr long kMaxSamples = 10000000;
constexpr long kMaxThreads = 256;

// Only threads and plain have defaults that a user can rely on; the other four fields must be
// given.
struct SearchArgs {
  float stones[kNumStones][2] = {};
  int32_t shot_num = 0;
  int32_t samples = 0;
  uint32_t seed = 0;
  int32_t threads = 1;
  bool plain = false;
};

bool parse_search_args(int argc, char** argv, SearchArgs* out, std::string* error) {
  // Records what was given, since 0 is a valid value for several options and cannot mark a missing
  // one. The order must match required[] below.
  bool have[4] = {};  // --shot-num, --stones, --samples, --seed
  for (int i = 0; i < argc; ++i) {
    const char* option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    // The only option without a value, so it is handled before the test for a missing value.
    if (std::strcmp(option, "--plain") == 0) {
      out->plain = true;
      continue;
    }
    if (value == nullptr) {
      *error = std::string("unexpected or incomplete argument '") + option + "'";
      return false;
    }
    // Steps over the value here, once for all the options below.
    ++i;
    if (std::strcmp(option, "--shot-num") == 0) {
      // The comma operator sets the message first and then returns false.
      if (!parse_int(value, 0, 15, &n)) return *error = "--shot-num needs a shot number from 0 to 15", false;
      out->shot_num = static_cast<int32_t>(n), have[0] = true;
    } else if (std::strcmp(option, "--stones") == 0) {
      if (!parse_stones(value, out->stones, error)) return false;
      have[1] = true;
    } else if (std::strcmp(option, "--samples") == 0) {
      if (!parse_int(value, 0, kMaxSamples, &n)) {
        return *error = "--samples needs a count from 0 to " + std::to_string(kMaxSamples), false;
      }
      out->samples = static_cast<int32_t>(n), have[2] = true;
    } else if (std::strcmp(option, "--seed") == 0) {
      if (!parse_int(value, 0, 4294967295L, &n))
        return *error = "--seed needs a value from 0 to 4294967295", false;
      out->seed = static_cast<uint32_t>(n), have[3] = true;
    } else if (std::strcmp(option, "--threads") == 0) {
      if (!parse_int(value, 1, kMaxThreads, &n)) {
        return *error = "--threads needs a count from 1 to " + std::to_string(kMaxThreads), false;
      }
      out->threads = static_cast<int32_t>(n);
    } else {
      *error = std::string("unexpected argument '") + option + "'";
      return false;
    }
  }
  const char* required[4] = {"--shot-num N", "--stones \"x0 y0 ... x15 y15\"", "--samples S", "--seed K"};
  // Reports the first missing option in the order of the array.
  for (int k = 0; k < 4; ++k) {
    if (!have[k]) return *error = std::string(required[k]) + " is required", false;
  }
  return true;
}

// The plain path: every candidate through the network's own forward pass,
// drawn and chosen as in the player's search.
SearchOutcome plain_search(Network& network, const SearchArgs& args, std::mt19937& rng) {
  // The stones are the same for all candidates, so their planes are built once; the loop refills
  // only the shot planes and relies on the rest of input_ staying in place between runs.
  build_position_planes(args.stones, network.input_);
  // The callback gets a batch of count candidates and must store the outputs of candidates[i] in
  // outputs[i].
  return search_in_rounds(args.shot_num, args.samples, rng,
                          [&](const Candidate* candidates, int32_t count, CandidateOutputs* outputs) {
                            for (int32_t i = 0; i < count; ++i) {
                              fill_shot_planes(candidates[i].u, candidates[i].v, candidates[i].spin,
                                               network.input_);
                              network.run();
                              // Copied at once because the next run reuses output_. Reading seven
                              // values is valid since load_network_for_search refuses networks
                              // with fewer.
                              std::copy(network.output_, network.output_ + 7, outputs[i].begin());
                            }
                          });
}

}  // namespace

// curling-net search FILE --shot-num N --stones "..." --samples S --seed K
// [--threads T] [--plain]: the player's search with its generator seeded
// std::mt19937(K); prints its reply and the best rating.
int run_search(int argc, char** argv) {
  // argc is tested before argv[0] is read. A leading '-' means that an option stands where the
  // file belongs.
  if (argc < 1 || argv[0][0] == '-') {
    std::fprintf(stderr, "curling-net search: the first argument must be the network file\n");
    return 2;
  }
  const std::string path = argv[0];
  SearchArgs args;
  std::string error;
  if (!parse_search_args(argc - 1, argv + 1, &args, &error)) {
    std::fprintf(stderr, "curling-net search: %s\n", error.c_str());
    return 2;
  }
  // Standard output carries the figures, so the loader's lines go to stderr.
  const std::unique_ptr<Network> network = load_network_for_search("search", path.c_str());
  // The reason has already been printed during loading.
  if (network == nullptr) return 1;
  init_ring_planes();
  std::mt19937 rng(args.seed);
  SearchOutcome outcome;
  if (args.plain) {
    outcome = plain_search(*network, args, rng);
  } else {
    // The rater is built from *network, which is declared earlier and so is destroyed after it.
    const CandidateRater rater(*network);
    SearchThreads threads(args.threads);
    outcome = threads.search(rater, args.stones, args.shot_num, args.samples, rng);
  }
  std::printf("BESTSHOT %f %f %d\n%.9g\n", static_cast<double>(outcome.shot.vx),
              static_cast<double>(outcome.shot.vy), static_cast<int>(outcome.shot.spin),
              static_cast<double>(outcome.rating));
  // Flushing here lets a failed write to standard output show in the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
