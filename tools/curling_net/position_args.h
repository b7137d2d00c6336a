#pragma once

#include <cstdint>
#include <string>

#include "search/input_planes.h"

// The position and candidate shot given to `planes` and `rate` on the command
// line: --stones "x0 y0 ... x15 y15", --shot U V SPIN and, for `rate`,
// --shot-num N.
struct PositionArgs {
  float stones[kNumStones][2] = {};
  float u = 0.0f;
  float v = 0.0f;
  int spin = 0;
  int32_t shot_num = 0;
};

// Parses argv[0..argc) into `out`. `with_shot_num` makes --shot-num required
// and accepted. Returns false and sets `error` on any bad or missing argument.
bool parse_position_args(int argc, char** argv, bool with_shot_num, PositionArgs* out, std::string* error);

// Parses the 32 numbers of a --stones argument into `stones`. Returns false
// and sets `error` unless the text holds exactly 32 finite numbers.
bool parse_stones(const char* text, float stones[kNumStones][2], std::string* error);
// Parses a decimal integer from low to high, the whole text.
bool parse_int(const char* text, long low, long high, long* value);
