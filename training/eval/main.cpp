// curling-eval: the per-shot strength test of a network set against the
// heuristic and a random candidate, on positions from self-play records.
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "search/input_planes.h"
#include "training/eval/eval_detail.h"
#include "training/eval/eval_options.h"
#include "training/eval/eval_positions.h"
#include "training/eval/eval_report.h"
#include "training/eval/per_shot_test.h"
#include "training/records/record_format.h"

namespace {

// The buffer holds only the fixed words and numbers; snprintf cuts off anything past its size
// instead of overrunning it. `positions` is passed in because the caller takes it from the test
// result, not from the count asked for.
std::string heading(const eval::EvalOptions& o, int positions) {
  char text[256];
  std::snprintf(text, sizeof text,
                "curling-eval: shot %d, %d positions x %d throws, noise %g %g, free guard %d, seed %llu, ",
                o.shot_num, positions, o.draws, o.rules.sigma1, o.rules.sigma2, o.rules.free_guard,
                static_cast<unsigned long long>(o.seed));
  // Directory names go in whole, however long.
  std::string line = std::string(text) + "continuation " + o.continuation;
  // The flag matters only when a network continues the end, just as in run(), where a heuristic
  // continuation ignores it.
  if (o.heuristic_opponent && o.continuation != "heuristic") line += " against the heuristic";
  if (!o.versus.empty()) line += ", versus " + o.versus;
  return line;
}

int run(const eval::EvalOptions& o) {
  const selfplay::RecordFile file = selfplay::read_record_file(o.data);
  const std::vector<sim::Position> positions = eval::positions_at_shot(file, o.shot_num, o.positions);
  if (positions.empty()) {
    std::fprintf(stderr, "curling-eval: %s holds no record of shot %d\n", o.data.c_str(), o.shot_num);
    return 1;
  }
  init_ring_planes();

  // Every network is loaded once here, so that a bad file is reported before
  // any thread starts.
  const std::string net_path = eval::network_path(o.nets, o.shot_num);
  eval::load_search_network(net_path);
  const std::string versus_path = o.versus.empty() ? "" : eval::network_path(o.versus, o.shot_num);
  if (!versus_path.empty()) eval::load_search_network(versus_path);
  const bool network_continues = o.continuation != "heuristic";
  if (network_continues)
    for (int k = o.shot_num + 1; k < sim::kNumStones; ++k)
      eval::load_search_network(eval::network_path(o.continuation, k));

  // Opened once the inputs have been read (a run refused for them leaves
  // the file as it was) but before the long run, so that a path that
  // cannot be written is reported at once.
  std::ofstream detail;
  if (!o.detail.empty()) {
    detail.open(o.detail);
    if (!detail) {
      std::fprintf(stderr, "curling-eval: cannot write %s\n", o.detail.c_str());
      return 1;
    }
  }

  std::vector<eval::ChooserSpec> choosers;
  for (int s : o.samples)
    choosers.push_back(eval::network_chooser("network@" + std::to_string(s), net_path, s));
  const size_t heuristic = choosers.size();
  choosers.push_back(eval::heuristic_chooser());
  const size_t random = choosers.size();
  choosers.push_back(eval::random_chooser());
  if (o.ceiling_throws > 0)
    choosers.push_back(eval::ceiling_chooser(
        "ceiling@" + std::to_string(o.ceiling_samples) + "x" + std::to_string(o.ceiling_throws),
        o.ceiling_samples, o.ceiling_throws, o.rules));
  // The second set's rows come last, so the first set's stay where the
  // closing line reads them.
  const size_t versus = choosers.size();
  if (!versus_path.empty())
    for (int s : o.samples)
      choosers.push_back(eval::network_chooser("versus@" + std::to_string(s), versus_path, s));
  eval::ContinuationFactory continuation = eval::heuristic_continuation(o.rules);
  if (network_continues) {
    const auto make =
        o.heuristic_opponent ? eval::against_heuristic_continuation : eval::network_continuation;
    continuation = make(o.continuation, o.shot_num + 1, o.samples.front(), o.rules);
  }

  eval::TestSetup setup;
  setup.shot_num = o.shot_num;
  setup.draws = o.draws;
  setup.rules = o.rules;
  setup.seed = o.seed;
  setup.threads = o.threads;
  const auto start = std::chrono::steady_clock::now();
  const eval::TestResult result = eval::run_per_shot_test(positions, choosers, continuation, setup);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The network@S - versus@S lines, for each --samples value.
  auto versus_pairs = [&](const eval::Worth& worth) {
    std::vector<eval::PairedSummary> pairs;
    if (!versus_path.empty())
      for (size_t i = 0; i < o.samples.size(); ++i)
        pairs.push_back(eval::paired(result, i, versus + i, worth));
    return pairs;
  };
  const std::vector<eval::ChooserSummary> rows = eval::summarize(result, heuristic);
  eval::print_table(stdout, heading(o, result.positions), rows, versus_pairs({}));
  if (o.hammer_worth > 0.0) {
    const eval::Worth worth{o.shot_num, o.hammer_worth};
    eval::print_worth_table(stdout, worth, eval::summarize(result, heuristic, worth), versus_pairs(worth));
  }
  eval::print_closing_line(stdout, rows, o.shot_num, 0, heuristic, random);
  std::fflush(stdout);
  if (detail.is_open()) {
    eval::write_detail(detail, positions, result);
    detail.close();
    if (!detail) {
      std::fprintf(stderr, "curling-eval: cannot write %s\n", o.detail.c_str());
      return 1;
    }
  }
  // Timing varies from run to run, so it stays off the report.
  std::fprintf(stderr, "curling-eval: %.1f s on %d threads\n", seconds, o.threads);
  return 0;
}

}  // namespace

// Exit status 0 means help or a finished test, 1 a failed run and 2 a bad command line.
int main(int argc, char** argv) {
  // hardware_concurrency may return 0 when the count is unknown, hence the fallback to one thread
  // below.
  const unsigned cores = std::thread::hardware_concurrency();
  eval::EvalOptions options;
  const eval::ParseResult parsed =
      eval::parse_eval_options(argc, argv, cores > 0 ? static_cast<int>(cores) : 1, &options);
  if (parsed.status == eval::ParseStatus::kHelp) {
    std::fputs(eval::kEvalUsage, stdout);
    return 0;
  }
  if (parsed.status == eval::ParseStatus::kError) {
    std::fprintf(stderr, "curling-eval: %s\n%s", parsed.error.c_str(), eval::kEvalUsage);
    return 2;
  }
  // Errors from reading records, from loading networks and from worker threads all end up here,
  // the last because run_per_shot_test rethrows them on this thread.
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "curling-eval: %s\n", e.what());
    return 1;
  }
}
