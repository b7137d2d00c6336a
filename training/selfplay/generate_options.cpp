/*
 * Turns command-line arguments into a GenerateCommand, stopping at the first mistake with a
 * message in `error`. Numbers pass through strict helpers that refuse trailing text and values out
 * of range. Required options and the length of the policy text are checked after the loop, and the
 * policy MIX is parsed last, so the default text takes the same path as a given one.
 */
#include "training/selfplay/generate_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim/simulator.h"

namespace selfplay {

namespace {

// Accepts plain decimal digits only and leaves `*value` alone on failure. The first character is
// tested because strtoull would skip leading spaces and take a minus sign, turning -1 into 2^64-1.
bool parse_unsigned(const char* text, uint64_t max, uint64_t* value) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but never clears it, so an old error would otherwise look like
  // a new one.
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || n > max) return false;
  *value = n;
  return true;
}

bool parse_sigma(const char* text, float* sigma) {
  char* end = nullptr;
  errno = 0;
  const float s = std::strtof(text, &end);
  // The range test is written as a negation so that "nan", which strtof accepts, is refused too:
  // both comparisons are false for it.
  if (end == text || *end != '\0' || errno != 0 || !(s >= 0.0f && s <= sim::kMaxNoiseSigma)) return false;
  *sigma = s;
  return true;
}

}  // namespace

// Parsing starts at argv[0], so the caller must pass the arguments without the program name. On
// failure `command` may already hold the values read so far.
bool parse_generate_args(int argc, char** argv, GenerateCommand* command, std::string* error) {
  GenerateOptions& o = command->options;
  o.policy_text = kDefaultPolicy;
  bool have_ends = false, have_seed = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const int needs = arg == "--noise" ? 2 : 1;
    // Makes sure that all values of the option exist, so argv[i + 1], and argv[i + 2] for --noise,
    // can be read below.
    if (i + needs >= argc) {
      *error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unexpected argument '" + arg + "'";
      return false;
    }
    const char* value = argv[i + 1];
    uint64_t n = 0;
    if (arg == "--out") {
      command->out = value;
      if (command->out.empty()) {
        *error = "--out needs a file name";
        return false;
      }
    } else if (arg == "--ends") {
      // Zero gets its own test because parse_unsigned checks only the upper limit.
      if (!parse_unsigned(value, kMaxEnds, &n) || n == 0) {
        *error = "--ends must be from 1 to " + std::to_string(kMaxEnds);
        return false;
      }
      o.ends = static_cast<uint32_t>(n);
      have_ends = true;
    } else if (arg == "--seed") {
      // Parsed straight into the option, since a seed may use all 64 bits.
      if (!parse_unsigned(value, UINT64_MAX, &o.seed)) {
        *error = "--seed must be an integer from 0 to 2^64-1";
        return false;
      }
      have_seed = true;
    } else if (arg == "--shard") {
      if (!parse_unsigned(value, UINT32_MAX, &n)) {
        *error = "--shard must be an integer from 0 to 2^32-1";
        return false;
      }
      o.shard = static_cast<uint32_t>(n);
    } else if (arg == "--threads") {
      if (!parse_unsigned(value, kMaxThreads, &n) || n == 0) {
        *error = "--threads must be from 1 to " + std::to_string(kMaxThreads);
        return false;
      }
      o.threads = static_cast<int>(n);
    } else if (arg == "--policy") {
      o.policy_text = value;
    } else if (arg == "--noise") {
      if (!parse_sigma(value, &o.sigma1) || !parse_sigma(argv[i + 2], &o.sigma2)) {
        *error = "--noise takes two deviations from 0 to 100";
        return false;
      }
    } else if (arg == "--free-guard") {
      if (!parse_unsigned(value, 16, &n)) {
        *error = "--free-guard must be from 0 to 16";
        return false;
      }
      o.free_guard = static_cast<int32_t>(n);
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    // Skips the values, while the loop's own step skips the name: --noise at index 3 leaves i at
    // 5, and the next option is read at 6.
    i += needs;
  }
  // Flags record that --ends and --seed were given, because 0 is a valid seed and could not mark a
  // missing one.
  if (command->out.empty() || !have_ends || !have_seed) {
    *error = "--out, --ends and --seed are required";
    return false;
  }
  // The header keeps the MIX, so that a file tells how it was made.
  if (o.policy_text.size() >= kPolicyTextSize) {
    *error = "the policy MIX is longer than " + std::to_string(kPolicyTextSize - 1) + " characters";
    return false;
  }
  // A repeated --policy simply replaces the text, so only the last one is parsed.
  return parse_policy_mix(o.policy_text, &o.policies, error);
}

}  // namespace selfplay
