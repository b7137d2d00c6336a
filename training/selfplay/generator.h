#pragma once
// Plays self-play ends on the simulator and collects one record per shot.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "training/records/record_format.h"
#include "training/selfplay/policy_mix.h"

namespace selfplay {

constexpr uint32_t kShotsPerEnd = 16;
// A shard is held in memory until it is written: 100000 ends are 512 MB.
constexpr uint32_t kMaxEnds = 100000;
constexpr int kMaxThreads = 256;

struct GenerateOptions {
  uint64_t seed = 0;
  uint32_t shard = 0;
  uint32_t ends = 0;
  std::string policy_text;  // MIX as given; `policies` is its parse
  std::vector<PolicyEntry> policies;
  float sigma1 = 0.0725f;
  float sigma2 = 0.29f;
  int32_t free_guard = 5;
  int threads = 1;
};

// Where a run's time went, summed over its threads.
struct PhaseTimes {
  double choose_seconds[3] = {};  // by PolicyKind
  int64_t shots[3] = {};
  double simulate_seconds = 0.0;  // the thrown shots on the simulator
};

// The generator of one end: all of its draws (policy choice, candidates,
// the heuristic's seed, the throwing noise) come from it, so an end depends
// on (seed, shard, end index) alone.
std::mt19937 end_generator(uint64_t seed, uint32_t shard, uint32_t end);

// Plays options.ends ends on options.threads threads; the records come in
// end order whatever the thread count. Throws std::runtime_error when a
// network set cannot be loaded.
RecordFile generate(const GenerateOptions& options, PhaseTimes* times = nullptr);

}  // namespace selfplay
