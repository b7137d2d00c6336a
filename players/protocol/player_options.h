#pragma once

#include <cstdint>

namespace baseline {

// The command line shared by the baselines: an optional "--seed N" for
// reproducible games; without it the seed comes from the system. Returns
// false (after printing usage) on anything else.
bool parse_seed_option(int argc, char** argv, const char* program, uint32_t* seed);

}  // namespace baseline
