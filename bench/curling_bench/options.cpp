/*
 * Walks the arguments once, overwriting the defaults in place, so a false return can leave the
 * options partly filled.
 */
#include "bench/curling_bench/options.h"

#include <cstdlib>
#include <cstring>

bool parse_bench_options(int argc, const char* const* argv, const std::string& default_dir,
                         BenchOptions* options) {
  options->dir = default_dir;
  bool have_dir = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--generate") == 0) {
      options->generate = true;
    } else if (std::strcmp(arg, "--seconds") == 0 && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      options->seconds = std::strtod(text, &end);
      // The negated comparison also rejects NaN, which strtod accepts; "2x" fails because end
      // stops at the x.
      if (end == text || *end != '\0' || !(options->seconds > 0.0) || options->seconds > 60.0) return false;
    } else if (arg[0] != '-' && arg[0] != '\0' && !have_dir) {
      options->dir = arg;
      have_dir = true;
    } else {
      return false;
    }
  }
  // The default directory passes through here too: "nets" becomes "nets/".
  if (options->dir.empty() || options->dir.back() != '/') options->dir += '/';
  return true;
}
