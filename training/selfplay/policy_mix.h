#pragma once
// The --policy MIX of curling-selfplay: comma-separated entries, each
// `heuristic[:W]`, `random[:W]` or `network:DIR:SAMPLES[:W]`. Every shot
// picks entry i with probability W_i / (sum of the weights); W defaults to 1.
#include <cstdint>
#include <string>
#include <vector>

namespace selfplay {

enum class PolicyKind { kHeuristic, kRandom, kNetwork };

struct PolicyEntry {
  PolicyKind kind = PolicyKind::kRandom;
  std::string name;  // the entry without its weight, e.g. "network:nets:200"
  double weight = 1.0;
  std::string dir;      // network: the folder of 1net.txt .. 16net.txt
  int32_t samples = 0;  // network: candidates per spin
};

constexpr int32_t kMaxSamples = 1000000;

// Parses MIX; on failure returns false with a message in `error`.
bool parse_policy_mix(const std::string& mix, std::vector<PolicyEntry>* entries, std::string* error);

// The entry a generator output `r` picks: the first whose cumulative weight
// share exceeds r / 2^32.
size_t pick_entry(const std::vector<PolicyEntry>& entries, uint32_t r);

}  // namespace selfplay
