/*
 * Plays one shard of ends over a group of threads and returns the records together with a header
 * describing the run. The workers take end indices from one atomic counter, and each end gets its
 * own random generator and its own stretch of kShotsPerEnd records, so they write without a lock.
 * An exception is kept in its worker's slot and rethrown once all threads have been joined.
 */
#include "training/selfplay/generator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "search/input_planes.h"
#include "training/selfplay/end_player.h"

namespace selfplay {

std::mt19937 end_generator(uint64_t seed, uint32_t shard, uint32_t end) {
  std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), shard, end};
  return std::mt19937(seq);
}

RecordFile generate(const GenerateOptions& options, PhaseTimes* times) {
  RecordFile file{};
  FileHeader& h = file.header;
  h.seed = options.seed;
  h.shard = options.shard;
  h.ends = options.ends;
  h.sigma1 = options.sigma1;
  h.sigma2 = options.sigma2;
  h.free_guard = options.free_guard;
  std::strncpy(h.policy, options.policy_text.c_str(), kPolicyTextSize - 1);
  // Sized in full before any thread starts, because the workers hold pointers into it and a later
  // resize would move the records.
  file.records.resize(static_cast<size_t>(options.ends) * kShotsPerEnd);

  init_ring_planes();  // shared, read-only once filled
  const int threads = std::clamp(options.threads, 1, kMaxThreads);
  std::atomic<uint32_t> next_end{0};
  std::vector<std::exception_ptr> failures(threads);
  std::vector<PhaseTimes> thread_times(threads);
  auto work = [&](int t) {
    try {
      EndPlayer player(options);
      // Each worker may take one index past the end before it stops, so the counter finishes above
      // options.ends.
      for (uint32_t e = next_end++; e < options.ends; e = next_end++) {
        std::mt19937 rng = end_generator(options.seed, options.shard, e);
        player.play(e, rng, &file.records[static_cast<size_t>(e) * kShotsPerEnd]);
      }
      thread_times[t] = player.times();
    } catch (...) {
      failures[t] = std::current_exception();
      next_end = options.ends;  // the others stop after their current end
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  // The calling thread is worker 0, so one thread means none is started.
  work(0);
  for (std::thread& th : pool) th.join();
  // Must come after the joins: unwinding past a joinable std::thread would end the process.
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);

  if (times) {
    *times = PhaseTimes{};
    for (const PhaseTimes& t : thread_times) {
      for (int k = 0; k < 3; ++k) {
        times->choose_seconds[k] += t.choose_seconds[k];
        times->shots[k] += t.shots[k];
      }
      times->simulate_seconds += t.simulate_seconds;
    }
  }
  return file;
}

}  // namespace selfplay
