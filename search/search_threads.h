#pragma once
// The player's search on N threads: the candidates are drawn in the search's
// order from the one generator, rated in parallel, and chosen in that order,
// so any N gives the same shot for the same generator state.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "search/concurrent_search.h"

class SearchThreads {
 public:
  // `threads` is clamped to at least 1; the calling thread is one of them.
  explicit SearchThreads(int32_t threads = 1);
  ~SearchThreads();
  SearchThreads(const SearchThreads&) = delete;
  SearchThreads& operator=(const SearchThreads&) = delete;

  int32_t threads() const { return static_cast<int32_t>(scratch_.size()); }

  // Sizes every thread's scratch for `rater` (one rating each, drawing
  // nothing), so that the first timed search does not pay for it.
  void prepare(const CandidateRater& rater);

  // search_with on all threads; one search at a time.
  SearchOutcome search(const CandidateRater& rater, const float stones[kNumStones][2], int32_t shot_num,
                       int32_t samples, std::mt19937& rng);

 private:
  // Runs job(t) for every thread t, the caller being thread 0, and returns
  // when all are done.
  void run_on_all(const std::function<void(int32_t thread)>& job);
  void worker_loop(int32_t thread);

  std::vector<std::unique_ptr<RaterScratch>> scratch_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  const std::function<void(int32_t)>* job_ = nullptr;
  uint64_t generation_ = 0;
  int32_t running_ = 0;
  bool stopping_ = false;
};
