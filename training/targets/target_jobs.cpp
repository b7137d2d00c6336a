/*
 * Reads candidate jobs from a binary file of float rows, writes float results, and maps an end's
 * score to its class. Reading checks the file's size and each shot number before the jobs are
 * returned, while writing goes through a temporary file so that a failed write does not leave a
 * partial result under the final name.
 */
#include "training/targets/target_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace targets {

std::vector<Job> read_jobs(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open");
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t row = kJobFloats * sizeof(float);
  // An empty file passes and gives no jobs.
  if (bytes.size() % row != 0)
    throw std::runtime_error(path + ": not a whole number of " + std::to_string(kJobFloats) + "-float rows");
  std::vector<Job> jobs(bytes.size() / row);
  for (size_t j = 0; j < jobs.size(); ++j) {
    float f[kJobFloats];
    std::memcpy(f, bytes.data() + j * row, row);
    for (int k = 0; k < sim::kNumStones; ++k) jobs[j].before[k] = sim::Stone{f[2 * k], f[2 * k + 1]};
    jobs[j].u = f[32];
    jobs[j].v = f[33];
    // Anything but exactly 1 is read as spin 0.
    jobs[j].spin = f[34] == 1.0f ? 1 : 0;
    // The range test is negated so that NaN, which fails both comparisons, is refused too.
    if (!(f[35] >= 0.0f && f[35] <= 15.0f) || std::floor(f[35]) != f[35])
      throw std::runtime_error(path + ": job " + std::to_string(j) + " has no shot number in 0..15");
    jobs[j].shot_num = static_cast<int>(f[35]);
  }
  return jobs;
}

void write_floats(const std::string& path, const std::vector<float>& values) {
  const std::string temp = path + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  const bool ok = f && std::fwrite(values.data(), sizeof(float), values.size(), f) == values.size();
  // Closing flushes the buffer and can fail even after a full fwrite; a null f then marks the
  // failure for the test below.
  if (f && std::fclose(f) != 0) f = nullptr;
  if (!ok || !f || std::rename(temp.c_str(), path.c_str()) != 0) {
    // Taken before std::remove, which may change errno.
    const std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    throw std::runtime_error(path + ": cannot write: " + why);
  }
}

// The sign is turned: a score of 2 gives class 1, 0 gives class 3, and -5 is clamped and gives
// class 6.
int class_of(int end_score) { return std::clamp(-end_score, -3, 3) + 3; }

}  // namespace targets
