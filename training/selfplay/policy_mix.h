#pragma once
// The --policy MIX of curling-selfplay: comma-separated entries, each
// `heuristic[:W]`, `random[:W]` or `network:DIR:SAMPLES[:W]`. Every shot
// picks entry i with probability W_i / (sum of the weights); W defaults to 1.
// `MIX_A|MIX_B` gives each side of an end its own mix: one side throws all
// its stones from A's entries, the other from B's, and which side is A's is
// drawn per end. Entries are indexed from 0 across both, A's first.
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
  int side = 0;         // 0 for MIX_A's entries (or a one-sided MIX's), 1 for MIX_B's
};

constexpr int32_t kMaxSamples = 1000000;

// Parses MIX; on failure returns false with a message in `error`.
bool parse_policy_mix(const std::string& mix, std::vector<PolicyEntry>* entries, std::string* error);

// Whether the MIX gave each side its own entries.
bool two_sided(const std::vector<PolicyEntry>& entries);

// The entry a generator output `r` picks among those of `side`: the first
// whose cumulative weight share exceeds r / 2^32.
size_t pick_entry(const std::vector<PolicyEntry>& entries, uint32_t r, int side = 0);

}  // namespace selfplay
