/*
 * Runs every chooser on every position and collects the chosen shots, the noisy throws and the end
 * scores. Threads take position indices from a shared counter, and each thread builds its own
 * choosers, continuation and simulator. The result vectors get their full size before any thread
 * starts, and a position writes only to its own slots, so the results need no lock. An exception
 * in one thread makes the others stop before their next position, and it is rethrown once all have
 * been joined.
 */
#include "training/eval/per_shot_test.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace eval {

namespace {

// Everything one thread needs: its own choosers, continuation and simulator.
struct Worker {
  std::vector<std::unique_ptr<Chooser>> choosers;
  // Stays null when the tested shot is the last of the end; run_position then never calls it.
  std::unique_ptr<Continuation> continuation;
  sim::Simulator simulator;
};

// Plays one position for all choosers. `index` both selects the random streams and fixes where the
// results go, so it must be the position's place in the input list.
void run_position(Worker& worker, const sim::Position& before, uint32_t index, const TestSetup& setup,
                  TestResult& result) {
  const PositionStreams streams(setup.seed, index);
  const bool last_shot = setup.shot_num + 1 >= sim::kNumStones;
  for (size_t c = 0; c < worker.choosers.size(); ++c) {
    ChooserOutcome& out = result.outcomes[c];
    const Choice choice = worker.choosers[c]->choose(before, setup.shot_num, streams);
    out.choices[index] = choice;
    for (int d = 0; d < setup.draws; ++d) {
      const uint32_t draw = static_cast<uint32_t>(d);
      // Built afresh for each chooser, so a given draw starts from the same generator state
      // whichever chooser is being tested.
      std::mt19937 noise = streams.make(Stream::kThrowNoise, draw);
      const sim::Shot thrown = sim::apply_noise(choice.shot, setup.rules.sigma1, setup.rules.sigma2, noise);
      sim::Position end =
          worker.simulator.simulate(before, setup.shot_num, thrown, setup.rules.free_guard).after;
      if (!last_shot) end = worker.continuation->finish(end, setup.shot_num + 1, streams, draw);
      // With 8 draws, draw 3 of position 2 lands in slot 2 * 8 + 3 = 19. The cast keeps the
      // product in size_t.
      const size_t slot = static_cast<size_t>(index) * setup.draws + d;
      out.thrown[slot] = thrown;
      out.scores[slot] = score_for_thrower(end, setup.shot_num);
    }
  }
}

}  // namespace

TestResult run_per_shot_test(const std::vector<sim::Position>& positions,
                             const std::vector<ChooserSpec>& choosers,
                             const ContinuationFactory& continuation, const TestSetup& setup) {
  TestResult result;
  result.positions = static_cast<int>(positions.size());
  result.draws = setup.draws;
  const size_t trials = positions.size() * static_cast<size_t>(setup.draws);
  for (const ChooserSpec& spec : choosers) {
    result.names.push_back(spec.name);
    ChooserOutcome out;
    out.choices.resize(positions.size());
    out.thrown.resize(trials);
    out.scores.resize(trials);
    result.outcomes.push_back(std::move(out));
  }

  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_error;
  std::mutex error_mutex;
  auto work = [&] {
    try {
      Worker worker;
      // Made inside the try block because a chooser may fail to load its network, and an exception
      // that escapes a std::thread ends the program.
      for (const ChooserSpec& spec : choosers) worker.choosers.push_back(spec.make());
      if (setup.shot_num + 1 < sim::kNumStones) worker.continuation = continuation();
      // The counter gives each index to one thread only. An index taken after a failure is dropped
      // unplayed, which does no harm because the result is then discarded.
      for (size_t i = next++; i < positions.size() && !failed; i = next++)
        run_position(worker, positions[i], static_cast<uint32_t>(i), setup, result);
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!first_error) first_error = std::current_exception();
      failed = true;
    }
  };
  // At least one worker runs even for an empty list, and there are never more workers than
  // positions otherwise.
  const int threads = std::max(1, std::min<int>(setup.threads, static_cast<int>(positions.size())));
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  // The calling thread is a worker too, so the pool holds one thread fewer than `threads`.
  work();
  // Joining comes before the rethrow: the workers use this function's locals by reference, and
  // destroying a joinable std::thread would end the program.
  for (std::thread& t : pool) t.join();
  if (first_error) std::rethrow_exception(first_error);
  return result;
}

}  // namespace eval
