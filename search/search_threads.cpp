/*
 * Keeps a pool of workers that run one job at a time together with the calling thread, each on its
 * own scratch. run_on_all publishes the job under the mutex, takes part as thread 0 and waits for
 * the rest. A search first sets the position in every scratch, then shares out each round's
 * candidates while the caller alone draws and chooses.
 */
#include "search/search_threads.h"

#include <algorithm>
#include <atomic>

#include "search/search_rounds.h"

SearchThreads::SearchThreads(int32_t threads) {
  const int32_t n = std::max<int32_t>(1, threads);
  // All scratches exist before the first worker starts, so the vector no longer changes once
  // threads use it.
  for (int32_t t = 0; t < n; ++t) scratch_.push_back(std::make_unique<RaterScratch>());
  for (int32_t t = 1; t < n; ++t) workers_.emplace_back(&SearchThreads::worker_loop, this, t);
}

SearchThreads::~SearchThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void SearchThreads::worker_loop(int32_t thread) {
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(int32_t)>* job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing generations lets a worker run each job once, and still find one published before
      // it began to wait.
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
    }
    (*job)(thread);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--running_ == 0) finished_.notify_one();
    }
  }
}

void SearchThreads::run_on_all(const std::function<void(int32_t)>& job) {
  if (workers_.empty()) {
    job(0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the address is kept; the job stays alive because this call returns after running_
    // reaches zero. There is room for a single job, so calls must not overlap or nest.
    job_ = &job;
    running_ = static_cast<int32_t>(workers_.size());
    ++generation_;
  }
  start_.notify_all();
  job(0);
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return running_ == 0; });
}

void SearchThreads::prepare(const CandidateRater& rater) {
  // All-zero coordinates mean absent stones; this trial rating makes each scratch allocate storage
  // before a real search.
  const float stones[kNumStones][2] = {};
  run_on_all([&](int32_t t) {
    rater.set_position(stones, *scratch_[t]);
    rater.rate(Candidate{0.5f, 0.5f, 1}, *scratch_[t]);
  });
}

SearchOutcome SearchThreads::search(const CandidateRater& rater, const float stones[kNumStones][2],
                                    int32_t shot_num, int32_t samples, std::mt19937& rng) {
  if (workers_.empty()) return search_with(rater, *scratch_[0], stones, shot_num, samples, rng);
  if (samples > 0) run_on_all([&](int32_t t) { rater.set_position(stones, *scratch_[t]); });
  return search_in_rounds(
      shot_num, samples, rng, [&](const Candidate* candidates, int32_t count, CandidateOutputs* outputs) {
        // Each candidate's outputs depend on it alone, not on the thread
        // that rates it nor on the batch it goes in.
        std::atomic<int32_t> next{0};
        // Chunks small enough that the threads finish together.
        const int32_t chunk = std::clamp(count / (4 * threads()), 1, kRatingBatch);
        // With threads() at 4, a round of 256 goes in chunks of 16, and one of 88 in chunks of 5.
        run_on_all([&](int32_t t) {
          for (int32_t i; (i = next.fetch_add(chunk)) < count;) {
            rater.rate_batch(candidates + i, std::min(chunk, count - i), outputs + i, *scratch_[t]);
          }
        });
      });
}
