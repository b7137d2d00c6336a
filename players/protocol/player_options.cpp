/*
 * Takes a seed from the system's random source, then lets a --seed argument replace it; a --seed
 * without a value counts as a usage error.
 */
#include "players/protocol/player_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace baseline {

bool parse_seed_option(int argc, char** argv, const char* program, uint32_t* seed) {
  *seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      char* end = nullptr;
      unsigned long long v = std::strtoull(argv[++i], &end, 10);
      // The first test refuses trailing text, as in 12x; the second is needed for an empty value,
      // where end already points at the final NUL.
      if (*end != '\0' || end == argv[i]) {
        std::fprintf(stderr, "%s: bad seed '%s'\n", program, argv[i]);
        return false;
      }
      *seed = static_cast<uint32_t>(v);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--seed N]\n"
                   "Speaks the curling server protocol on standard input and output.\n",
                   program);
      return false;
    }
  }
  return true;
}

}  // namespace baseline
