// Shots simulated per second on one core, from positions as they come up in
// play and shots from the player's window of velocities.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "sim/simulator.h"

namespace {

// A position together with the number of the shot about to be thrown at it.
struct Case {
  sim::Position position;
  int shot_num;
};

// Builds a position from pairs of stone number and place. Stones not listed keep the zero value of
// p{}.
sim::Position make(std::initializer_list<std::pair<int, sim::Stone>> stones) {
  sim::Position p{};
  for (const auto& [k, s] : stones) p[k] = s;
  return p;
}

// Positions with guards, stones in the house and stones around it.
std::vector<Case> positions() {
  // In each case the listed stones are 0 to shot_num - 1, so shot_num is the number of stones
  // already thrown. Keep the two in step when adding a case.
  return {
      {make({}), 0},
      {make({{0, {2.4f, 8.2f}}, {1, {2.1f, 4.6f}}}), 2},
      {make({{0, {2.3f, 8.5f}}, {1, {2.6f, 4.9f}}, {2, {1.7f, 5.6f}}, {3, {2.4f, 7.3f}}}), 4},
      {make({{0, {2.375f, 4.88f}},
             {1, {2.1f, 5.3f}},
             {2, {2.9f, 4.2f}},
             {3, {1.4f, 6.5f}},
             {4, {3.3f, 9.0f}},
             {5, {2.5f, 3.8f}}}),
       6},
      {make({{0, {2.2f, 4.7f}},
             {1, {2.6f, 5.2f}},
             {2, {1.9f, 3.9f}},
             {3, {3.0f, 4.4f}},
             {4, {2.4f, 7.9f}},
             {5, {1.6f, 6.2f}},
             {6, {2.8f, 6.6f}},
             {7, {2.3f, 9.6f}},
             {8, {3.6f, 5.0f}},
             {9, {1.2f, 4.9f}}}),
       10},
      {make({{0, {2.375f, 5.3f}},
             {1, {2.375f, 5.6f}},
             {2, {2.1f, 4.5f}},
             {3, {2.7f, 4.3f}},
             {4, {2.0f, 6.8f}},
             {5, {2.7f, 7.0f}},
             {6, {1.8f, 3.5f}},
             {7, {3.1f, 3.6f}},
             {8, {2.4f, 8.8f}},
             {9, {1.5f, 5.5f}},
             {10, {3.3f, 5.8f}},
             {11, {2.2f, 10.1f}},
             {12, {2.9f, 5.1f}},
             {13, {1.9f, 4.1f}}}),
       14},
  };
}

struct Throw {
  // Index into the table of cases, not a stone number.
  int position;
  sim::Shot shot;
};

std::vector<Throw> throws(int positions, int count) {
  // A fixed seed gives both coasting settings the same table, so their figures can be compared.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> vx(-3.1f, 3.1f);
  std::uniform_real_distribution<float> vy(-33.7f, -26.7f);
  std::vector<Throw> out;
  // Positions take turns and the spin changes after each full round. With 6 positions, throws 0 to
  // 5 have spin 0 and 6 to 11 spin 1; 300 throws give each position 25 of either spin. The braces
  // fix the order of the draws, vx before vy.
  for (int i = 0; i < count; ++i)
    out.push_back({i % positions, sim::Shot{vx(rng), vy(rng), (i / positions) % 2}});
  return out;
}

// Each iteration throws the whole table once. Argument 1: coasting steps on
// (the default); 0: the engine runs every step.
void BM_Shots(benchmark::State& state) {
  // Cases and throws are built before the timed loop, so their cost is not measured.
  const std::vector<Case> cases = positions();
  const std::vector<Throw> table = throws(static_cast<int>(cases.size()), 300);
  sim::Simulator simulator;
  simulator.set_coasting(state.range(0) != 0);
  std::int64_t steps = 0, engine_steps = 0;
  for (auto _ : state) {
    // Cleared in each iteration, so after the loop the sums hold one pass over the table and are
    // divided by its size, not by the iterations.
    steps = engine_steps = 0;
    for (const Throw& t : table) {
      const Case& c = cases[t.position];
      const sim::ShotResult r = simulator.simulate(c.position, c.shot_num, t.shot);
      steps += r.steps;
      engine_steps += r.engine_steps;
      // Keeps the compiler from dropping a simulation whose result is otherwise hardly used.
      benchmark::DoNotOptimize(r);
    }
  }
  const double shots = static_cast<double>(table.size());
  // kIsRate divides by the measured time, so the value passed is the total of shots: 10 iterations
  // of 300 throws pass 3000.
  state.counters["shots/s"] =
      benchmark::Counter(shots * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["steps/shot"] = static_cast<double>(steps) / shots;
  state.counters["engine_steps/shot"] = static_cast<double>(engine_steps) / shots;
}
// Runs with coasting first, then without, each for at least two seconds.
BENCHMARK(BM_Shots)->ArgName("coasting")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A draw to the tee on an empty sheet: the cost of a lone stone's travel.
void BM_EmptySheetDraw(benchmark::State& state) {
  sim::Simulator simulator;
  const sim::Position empty{};
  // Worked out once outside the loop, so the timing covers the simulation and not the search for
  // the draw.
  const sim::Shot shot = sim::draw_shot(sim::kTeeX, sim::kTeeY, 0);
  for (auto _ : state) benchmark::DoNotOptimize(simulator.simulate(empty, 0, shot));
  // One shot per iteration here, so the iteration count is the shot count.
  state.counters["shots/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptySheetDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
