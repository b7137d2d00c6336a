#pragma once
// Candidate jobs and the targets the training pipeline learns from.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace targets {

// One candidate on one position: stones x0 y0 .. x15 y15, u, v, spin and the
// shot number, as 36 float32 values in the jobs file.
constexpr int kJobFloats = 36;

struct Job {
  sim::Position before;
  float u = 0.0f, v = 0.0f;
  int spin = 0;
  int shot_num = 0;
};

// Reads a jobs file; throws std::runtime_error naming the file when it
// cannot be read, is not whole rows, or holds a shot number outside 0..15.
std::vector<Job> read_jobs(const std::string& path);

// Writes `values` to a temporary name beside `path` and renames it into place.
void write_floats(const std::string& path, const std::vector<float>& values);

// The class a network output stands for: clamp(-score, -3, 3) + 3.
int class_of(int end_score);

}  // namespace targets
