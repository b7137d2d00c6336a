/*
 * Builds test inputs that are repeatable for a given seed. Records come from playing ends in the
 * simulator, where the position after one stone is the position before the next. Network sets come
 * from writing random weights to numbered files, and a file that cannot be written in full raises
 * an exception.
 */
#include "tests/eval/eval_fixtures.h"

#include <cstdio>
#include <random>
#include <stdexcept>

#include "sim/simulator.h"
#include "tools/curling_net/random_network.h"

selfplay::RecordFile drawn_records(int ends, int shots, uint32_t seed) {
  selfplay::RecordFile file{};
  file.header.ends = static_cast<uint32_t>(ends);
  file.header.sigma1 = 0.0725f;
  file.header.sigma2 = 0.29f;
  file.header.free_guard = 5;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(1.2f, 3.5f), y(3.5f, 8.5f);
  sim::Simulator simulator;
  for (int e = 0; e < ends; ++e) {
    sim::Position position;
    const size_t first = file.records.size();
    for (int k = 0; k < shots; ++k) {
      selfplay::Record r{};
      r.end = e;
      r.shot = k;
      for (int s = 0; s < sim::kNumStones; ++s) {
        r.before[2 * s] = position[s].x;
        r.before[2 * s + 1] = position[s].y;
      }
      // The order of draws from rng (spin, x, y, then noise) is part of the result: changing it
      // gives other records for the same seed.
      const int spin = static_cast<int>(rng() & 1);
      const float tx = x(rng), ty = y(rng);
      const sim::Shot asked = sim::draw_shot(tx, ty, spin);
      const sim::Shot thrown = sim::apply_noise(asked, 0.0725f, 0.29f, rng);
      // The noise sigmas and the 5 passed here repeat the header's values, so they have to be
      // changed together.
      const sim::ShotResult result = simulator.simulate(position, k, thrown, 5);
      position = result.after;
      r.asked_vx = asked.vx;
      r.asked_vy = asked.vy;
      r.asked_spin = r.thrown_spin = r.spin = spin;
      r.thrown_vx = thrown.vx;
      r.thrown_vy = thrown.vy;
      for (int s = 0; s < sim::kNumStones; ++s) {
        r.after[2 * s] = position[s].x;
        r.after[2 * s + 1] = position[s].y;
      }
      r.foul = result.foul;
      file.records.push_back(r);
    }
    // The score is known only after the last stone, so it is filled in afterwards for the records
    // from `first` on.
    const int end_score = sim::score(position);
    for (size_t i = first; i < file.records.size(); ++i) {
      file.records[i].end_score = end_score;
      file.records[i].label = selfplay::label_of(end_score);
    }
  }
  return file;
}

void write_small_network_set(const std::string& dir, uint32_t seed) {
  // A single generator runs through all 16 files, so each network gets different weights.
  std::mt19937 rng(seed);
  for (int k = 1; k <= 16; ++k) {
    const std::string path = dir + "/" + std::to_string(k) + "net.txt";
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) throw std::runtime_error("cannot write " + path);
    const bool written = write_random_network(out, small_architecture(), rng);
    // Closing comes first in the condition, so the file is closed even after a failed write, and
    // errors on the final flush are noticed.
    if (std::fclose(out) != 0 || !written) throw std::runtime_error("cannot write " + path);
  }
}
