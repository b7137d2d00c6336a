// curling-selfplay-bench: records per second of the self-play generator on
// one thread and on every core, and where a record's time goes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "training/selfplay/generate_options.h"
#include "training/selfplay/generator.h"

namespace {

// Indexed like shots and choose_seconds in PhaseTimes, so the order here must match theirs.
const char* const kKindNames[] = {"heuristic", "random", "network"};

// Wall time gives the throughput, while the shares below are parts of the thread time. With
// several threads the thread time can exceed the wall time.
void run(const selfplay::GenerateOptions& options) {
  selfplay::PhaseTimes times;
  const auto start = std::chrono::steady_clock::now();
  const selfplay::RecordFile file = selfplay::generate(options, &times);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double records = static_cast<double>(file.records.size());
  // Records per second times 3600 / 1e6: 1000 records/s print as 3.60 M records/hour.
  std::printf("threads %d: %u ends, %.0f records in %.2f s: %.1f records/s, %.2f M records/hour\n",
              options.threads, options.ends, records, wall, records / wall, records / wall * 3600.0 / 1e6);
  // Thread time, summed over the threads, per part of a record's making.
  double busy = times.simulate_seconds;
  // busy becomes the sum of simulating and choosing, the base of the percentages, so these add up
  // to 100 apart from rounding.
  for (double s : times.choose_seconds) busy += s;
  for (int k = 0; k < 3; ++k) {
    // A kind that threw no shot gets no line, which also avoids a division by zero.
    if (times.shots[k] == 0) continue;
    std::printf("  choosing, %-9s %6lld shots, %8.3f ms a shot, %5.1f%% of thread time\n", kKindNames[k],
                static_cast<long long>(times.shots[k]), 1e3 * times.choose_seconds[k] / times.shots[k],
                100.0 * times.choose_seconds[k] / busy);
  }
  std::printf("  simulating the thrown shot  %8.3f ms a shot, %5.1f%% of thread time\n",
              1e3 * times.simulate_seconds / records, 100.0 * times.simulate_seconds / busy);
}

int usage() {
  std::fprintf(stderr, "usage: curling-selfplay-bench [--ends N] [--policy MIX] [--threads T]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  selfplay::GenerateOptions options;
  // Both runs use this same seed.
  options.seed = 1;
  options.policy_text = selfplay::kDefaultPolicy;
  uint32_t ends = 16;
  // May be 0 when the number of cores is unknown; it is raised to 1 before the second run.
  int all = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const int n = std::atoi(argv[i + 1]);
    // Tested before the numeric options: a mix is text, and n means nothing for it.
    if (arg == "--policy") {
      options.policy_text = argv[i + 1];
    } else if (arg == "--ends" && n >= 1 && n <= 10000) {
      ends = static_cast<uint32_t>(n);
    } else if (arg == "--threads" && n >= 1 && n <= selfplay::kMaxThreads) {
      all = n;
    } else {
      // Reached by unknown options and also by known ones whose number is out of range.
      return usage();
    }
  }
  if (argc % 2 == 0) return usage();
  std::string error;
  // The mix is parsed once, after the loop, so the default text takes the same path as a given
  // one.
  if (!selfplay::parse_policy_mix(options.policy_text, &options.policies, &error)) {
    std::fprintf(stderr, "curling-selfplay-bench: %s\n", error.c_str());
    return 2;
  }
  std::printf("policy %s\n", options.policy_text.c_str());
  // An exception from either run ends the program with status 1; wrong arguments return 2.
  try {
    options.ends = ends;
    options.threads = 1;
    run(options);
    // As many ends per thread as the one-thread run played, so that the
    // threads stay busy to the end.
    options.threads = all < 1 ? 1 : all;
    // With the default 16 ends and 8 threads this makes 128 ends, so the two runs differ in size
    // and are compared by rate.
    options.ends = ends * static_cast<uint32_t>(options.threads);
    run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "curling-selfplay-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
