/*
 * Parses the text of a policy mix into a flat list of weighted entries and draws from that list.
 * Parsing cuts the text at '|' into sides, at ',' into entries and at ':' into fields, and stops
 * at the first bad entry with a message. Entries stay in the order given, side 0 before side 1,
 * and both the test for two sides and the draw work on that list.
 */
#include "training/selfplay/policy_mix.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace selfplay {

namespace {

// Keeps empty pieces: "a,,b" gives three parts and an empty text gives one empty part, so the
// result has at least one element and callers may read the first.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool parse_weight(const std::string& text, double* weight) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double w = std::strtod(text.c_str(), &end);
  // The whole text must be a number: trailing characters, a range error, infinity, NaN, zero and
  // negative values are refused.
  if (errno != 0 || *end != '\0' || !std::isfinite(w) || w <= 0.0) return false;
  *weight = w;
  return true;
}

bool parse_samples(const std::string& text, int32_t* samples) {
  // Seven digits are at most 9999999, which fits int32_t, so the sum below cannot overflow before
  // the range check.
  if (text.empty() || text.size() > 7) return false;
  int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxSamples) return false;
  *samples = n;
  return true;
}

bool parse_entry(const std::string& text, PolicyEntry* entry, std::string* error) {
  const std::vector<std::string> fields = split(text, ':');
  const std::string& kind = fields[0];
  // Counts the fields before the optional weight. "network:nets:200:0.5" has four fields and
  // named_fields is 3, so the last one is the weight and the name becomes "network:nets:200".
  size_t named_fields = 1;
  if (kind == "heuristic" || kind == "random") {
    entry->kind = kind == "random" ? PolicyKind::kRandom : PolicyKind::kHeuristic;
  } else if (kind == "network") {
    entry->kind = PolicyKind::kNetwork;
    named_fields = 3;
    if (fields.size() < 3 || fields[1].empty() || !parse_samples(fields[2], &entry->samples)) {
      *error = "policy entry '" + text + "': expected network:DIR:SAMPLES[:WEIGHT] with SAMPLES from 1 to " +
               std::to_string(kMaxSamples);
      return false;
    }
    entry->dir = fields[1];
  } else {
    *error = "policy entry '" + text + "': unknown policy '" + kind + "' (heuristic, random or network)";
    return false;
  }
  if (fields.size() > named_fields + 1) {
    *error = "policy entry '" + text + "': too many ':' fields";
    return false;
  }
  entry->weight = 1.0;
  if (fields.size() == named_fields + 1 && !parse_weight(fields.back(), &entry->weight)) {
    *error = "policy entry '" + text + "': the weight must be a positive number";
    return false;
  }
  entry->name = text.substr(0, fields.size() == named_fields + 1 ? text.rfind(':') : std::string::npos);
  return true;
}

}  // namespace

// The list is cleared first and filled entry by entry, so after a failure it may hold the entries
// before the bad one.
bool parse_policy_mix(const std::string& mix, std::vector<PolicyEntry>* entries, std::string* error) {
  entries->clear();
  if (mix.empty()) {
    *error = "the policy MIX is empty";
    return false;
  }
  const std::vector<std::string> sides = split(mix, '|');
  if (sides.size() > 2) {
    *error = "the policy MIX gives more than two sides ('|')";
    return false;
  }
  for (size_t side = 0; side < sides.size(); ++side) {
    for (const std::string& text : split(sides[side], ',')) {
      PolicyEntry entry;
      if (!parse_entry(text, &entry, error)) return false;
      entry.side = static_cast<int>(side);
      entries->push_back(entry);
    }
  }
  return true;
}

bool two_sided(const std::vector<PolicyEntry>& entries) {
  // Looking at the last entry is enough, because entries are stored in side order and an empty
  // side fails to parse.
  return !entries.empty() && entries.back().side == 1;
}

// The list must not be empty. With weights 0.75 and 0.25, r = 2^31 gives x = 0.5 and picks entry
// 0, while r = 3 * 2^30 gives x = 0.75, which is not below 0.75, and picks entry 1.
size_t pick_entry(const std::vector<PolicyEntry>& entries, uint32_t r, int side) {
  double total = 0.0;
  size_t last = entries.size() - 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].side != side) continue;
    total += entries[i].weight;
    last = i;
  }
  const double x = static_cast<double>(r) / 4294967296.0 * total;
  double cumulative = 0.0;
  // Stops short of the side's last entry, which takes whatever is left, so rounding in the sums
  // cannot leave a draw without an entry.
  for (size_t i = 0; i < last; ++i) {
    if (entries[i].side != side) continue;
    cumulative += entries[i].weight;
    if (x < cumulative) return i;
  }
  return last;
}

}  // namespace selfplay
