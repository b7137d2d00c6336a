#pragma once

#include <chrono>
#include <cstdint>

// Seconds per call of f, from enough calls to fill `min_seconds` (after one
// warm-up call); `calls` receives the number of timed calls.
template <class F>
double seconds_per_call(F&& f, double min_seconds, int64_t* calls = nullptr) {
  using Clock = std::chrono::steady_clock;
  f();
  int64_t n = 1;
  for (;;) {
    const auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) f();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    if (elapsed >= min_seconds || n >= (int64_t{1} << 40)) {
      if (calls != nullptr) *calls = n;
      return elapsed / static_cast<double>(n);
    }
    // Aim a little past the goal so that the next round is the last.
    const double scale = elapsed > 0 ? 1.2 * min_seconds / elapsed : 10.0;
    n = static_cast<int64_t>(static_cast<double>(n) * (scale < 2.0 ? 2.0 : scale > 100.0 ? 100.0 : scale));
  }
}

// The least of `rounds` measurements of seconds_per_call, each over
// min_seconds / rounds: on a shared machine the fastest round is the one
// least disturbed by other work.
template <class F>
double best_seconds_per_call(F&& f, double min_seconds, int rounds = 3) {
  double best = seconds_per_call(f, min_seconds / rounds);
  for (int r = 1; r < rounds; ++r) {
    const double t = seconds_per_call(f, min_seconds / rounds);
    if (t < best) best = t;
  }
  return best;
}
