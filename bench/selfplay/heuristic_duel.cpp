// curling-heuristic-duel: the heuristic with less effort against the
// heuristic as curling-heuristic plays, end after end on the simulator with
// the reference noise, each side throwing the last stone in every other end.
// Prints the lighter side's mean points per end and both sides' time a shot.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "players/heuristic_strategy.h"
#include "sim/simulator.h"
#include "training/selfplay/generator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sums of one thread, or of all threads once they are merged. The squares are kept next to the
// points so that the spread can be worked out at the end without storing each end's result.
struct Tally {
  double points = 0.0, squares = 0.0;
  double seconds[2] = {};  // 0: the lighter side, 1: the default
  int64_t shots[2] = {};
};

// End e: the lighter side throws the odd stones (and the last one) when e is even.
void play_end(uint32_t e, baseline::HeuristicStrategy* sides[2], sim::Simulator& simulator, Tally* t) {
  // Seeded from e, not from the thread, so the random draws of an end do not depend on which
  // thread plays it.
  std::mt19937 rng = selfplay::end_generator(7, 0, e);
  // End 0 gives parity 1: shots 1, 3, 5 and so on go to side 0, and shot 0 to side 1. End 1 turns
  // this round.
  const int lighter_parity = e % 2 == 0 ? 1 : 0;
  sim::Position position{};
  for (int shot = 0; shot < sim::kNumStones; ++shot) {
    const int side = shot % 2 == lighter_parity ? 0 : 1;
    // Draws from the same generator as the throwing noise below, so moving or adding a draw
    // changes the rest of the end.
    sides[side]->reseed(static_cast<uint32_t>(rng()));
    baseline::ShotRequest request;
    for (int k = 0; k < sim::kNumStones; ++k) request.stones[k] = {position[k].x, position[k].y};
    request.shot_num = shot;
    const auto start = Clock::now();
    const baseline::Reply r = sides[side]->choose(request);
    // The clock covers choose() alone; copying the stones, the noise and the simulation stay
    // outside it.
    t->seconds[side] += std::chrono::duration<double>(Clock::now() - start).count();
    ++t->shots[side];
    // The noise goes on the chosen shot before it is simulated, so the next side sees where the
    // stones really came to rest.
    const sim::Shot thrown = sim::apply_noise(sim::Shot{r.vx, r.vy, r.spin}, 0.0725f, 0.29f, rng);
    position = simulator.simulate(position, shot, thrown).after;
  }
  const int s = sim::score(position);  // positive: the odd stones score
  // Turns the score to the lighter side's view: in an odd end that side throws the even stones, so
  // s = 2 counts as -2.
  const double points = lighter_parity == 1 ? s : -s;
  t->points += points;
  t->squares += points * points;
}

}  // namespace

int main(int argc, char** argv) {
  baseline::HeuristicEffort lighter;
  uint32_t ends = 400;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Options are read in pairs. A last option without a value is not visited here and is caught by
  // the parity check after the loop.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const int n = std::atoi(argv[i + 1]);
    // atoi gives 0 for text that is no number, so such values end here too. The check comes before
    // the option's name is looked at.
    if (n < 1) {
      std::fprintf(stderr, "%s: %s needs a positive number\n", argv[0], arg.c_str());
      return 2;
    } else if (arg == "--ends") {
      ends = static_cast<uint32_t>(std::min(n, 1000000));
    } else if (arg == "--threads") {
      threads = std::min(n, 256);
    } else if (arg == "--aim-steps") {
      lighter.aim_steps = n;
    } else if (arg == "--finalists") {
      lighter.noisy_finalists = n;
    } else if (arg == "--noisy-samples") {
      lighter.noisy_samples = n;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--ends N] [--threads T] [--aim-steps N] [--finalists N] [--noisy-samples N]\n",
                   argv[0]);
      return 2;
    }
  }
  // With the program name, complete pairs make argc odd. A lone "--ends" gives argc 2: the loop
  // does not run and this reports it.
  if (argc % 2 == 0) {
    std::fprintf(stderr, "%s: every option takes a value\n", argv[0]);
    return 2;
  }

  // Hands out end numbers. A thread stops at the first number not below ends, so slow and fast
  // threads share the work without a fixed split.
  std::atomic<uint32_t> next{0};
  // One tally per thread, so adding needs no lock. The vector has its full size before the threads
  // start and does not grow, which keeps the pointers into it valid.
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      // Strategies and simulator are built inside the thread and not shared. t is captured by
      // value because the loop goes on changing it.
      baseline::HeuristicStrategy light(0, lighter), full(0);
      baseline::HeuristicStrategy* sides[2] = {&light, &full};
      sim::Simulator simulator;
      for (uint32_t e = next++; e < ends; e = next++) play_end(e, sides, simulator, &tallies[t]);
    });
  }
  // The tallies may be read only after the joins; before that the threads still write them.
  for (std::thread& th : pool) th.join();
  Tally all;
  for (const Tally& t : tallies) {
    all.points += t.points;
    all.squares += t.squares;
    for (int k = 0; k < 2; ++k) {
      all.seconds[k] += t.seconds[k];
      all.shots[k] += t.shots[k];
    }
  }
  const double mean = all.points / ends;
  // Mean of the squares minus the square of the mean. Results 3 and 1 give 10 / 2 - 4 = 1.
  // Rounding can push the difference just below zero, which max keeps away from the root.
  const double sd = std::sqrt(std::max(0.0, all.squares / ends - mean * mean));
  std::printf("lighter effort: aim steps %d, finalists %d, noisy samples %d; %u ends on %d threads\n",
              lighter.aim_steps, lighter.noisy_finalists, lighter.noisy_samples, ends, threads);
  // Half width of the normal 95% interval: a deviation of 2 over 400 ends gives 1.96 * 2 / 20 =
  // 0.196.
  std::printf("points per end of the lighter side: %+.3f +- %.3f (95%%)\n", mean,
              1.96 * sd / std::sqrt(ends));
  std::printf("ms a shot: lighter %.2f, default %.2f\n", 1e3 * all.seconds[0] / all.shots[0],
              1e3 * all.seconds[1] / all.shots[1]);
  return 0;
}
