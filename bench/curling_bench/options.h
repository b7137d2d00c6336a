#pragma once

#include <string>

// Command line of curling-bench: [DIR] [--generate] [--seconds S].
struct BenchOptions {
  std::string dir;  // ends in '/', since file names are appended directly
  bool generate = false;
  double seconds = 0.3;  // measuring time of each figure
};

// Fills `options` from argv[1..argc), starting from `default_dir`. Returns
// false on an unknown option, a second or empty DIR, or S outside (0, 60].
bool parse_bench_options(int argc, const char* const* argv, const std::string& default_dir,
                         BenchOptions* options);
