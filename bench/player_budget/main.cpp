// How closely the player's thinking time follows the budget it computes.
// Starts the real player on a generated network set of the default
// architecture, sends a series of GOs with various remaining times and
// compares each GO's wall time with own_time / divisor.
//
//   player_budget_bench [--repeats N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "driver/match_driver.h"
#include "driver/time_budget.h"
#include "search/input_planes.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTimeoutMs = 600000;

struct GoCase {
  int32_t shot_num, cur_end, last_end, own_time_ms;
};

// From the first shot of a match to the last, with budgets from about 20 ms
// to about 2.7 s (the reference match time is 219000 ms).
const GoCase kCases[] = {
    {0, 0, 10, 219000}, {0, 0, 10, 41000}, {6, 3, 10, 60000}, {14, 7, 10, 8000},
    {2, 9, 10, 3000},   {15, 9, 10, 600},  {15, 9, 10, 150},  {10, 10, 10, 200},
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string empty_position() {
  std::string message = "POSITION 2.375 4.88 2.9 5.3 2.2 8.1";
  for (int k = 3; k < 16; ++k) message += " 0 0";
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::max(1, std::atoi(argv[i + 1]));
  }

  std::string dir_pattern = (fs::temp_directory_path() / "player-budget-XXXXXX").string();
  if (mkdtemp(dir_pattern.data()) == nullptr) return 1;
  const fs::path dir = dir_pattern;
  // The generated networks (about 30 MB) go on every way out.
  struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } scratch{dir};
  const fs::path nets = dir / "Vaskor_cnn";
  fs::create_directory(nets);
  if (run_program(CURLING_NET_EXE, {"random", nets.string(), "--seed", "1"}, dir.string(), kTimeoutMs) != 0) {
    std::fprintf(stderr, "player_budget_bench: generating the network set failed\n");
    return 1;
  }

  // The calibration the player will make, measured here with the same code.
  {
    GameState state;
    auto network = std::make_unique<Network>();
    network->load(network_path(nets.string() + "/", kCalibrationNetwork));
    init_ring_planes();
    const CandidateRater rater(*network);
    SearchThreads threads(1);
    threads.prepare(rater);
    const int64_t ticks = time_calibration_search(&state, rater, threads);
    std::printf("calibration search: %.1f ms for %d samples -> %d ms/sample, %d us/sample\n",
                static_cast<double>(ticks) / kTicksPerMs, kCalibrationSamples,
                ms_per_sample_from_ticks(ticks), us_per_sample_from_ticks(ticks));
  }

  ChildProcess player(PLAYER_EXE, {}, dir.string());
  const Clock::time_point ready_start = Clock::now();
  player.write_input(std::string("ISREADY") + '\0');
  const std::string ready = player.read_output(7, kTimeoutMs);
  if (ready != "READYOK") {
    std::fprintf(stderr, "player_budget_bench: no READYOK (got '%s')\n", ready.c_str());
    return 1;
  }
  std::printf("ISREADY took %.1f ms\n\n", ms_since(ready_start));

  std::printf("%5s %4s %5s %8s %8s %10s %10s %7s\n", "shot", "end", "last", "own ms", "divisor", "budget ms",
              "took ms", "ratio");
  double sum_ratio = 0;
  double worst_over = 0;
  int count = 0;
  for (int r = 0; r < repeats; ++r) {
    for (const GoCase& c : kCases) {
      GameState state;
      state.shot_num_ = c.shot_num;
      state.cur_end_ = c.cur_end;
      state.last_end_ = c.last_end;
      const double budget_ms = static_cast<double>(c.own_time_ms / shots_divisor(state));
      char setstate[96];
      std::snprintf(setstate, sizeof setstate, "SETSTATE %d %d %d 0", c.shot_num, c.cur_end, c.last_end);
      player.write_input(empty_position() + '\0' + setstate + '\0');
      // Let the two messages be handled before the clock starts.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      char go[64];
      std::snprintf(go, sizeof go, "GO %d %d", c.own_time_ms, c.own_time_ms);
      const Clock::time_point start = Clock::now();
      player.write_input(std::string(go) + '\0');
      const std::string reply = player.read_chunk(kTimeoutMs);
      const double took_ms = ms_since(start);
      if (reply.rfind("BESTSHOT ", 0) != 0) {
        std::fprintf(stderr, "player_budget_bench: unexpected reply '%s'\n", reply.c_str());
        return 1;
      }
      const double ratio = took_ms / budget_ms;
      std::printf("%5d %4d %5d %8d %8d %10.0f %10.1f %7.3f\n", c.shot_num, c.cur_end, c.last_end,
                  c.own_time_ms, shots_divisor(state), budget_ms, took_ms, ratio);
      sum_ratio += ratio;
      worst_over = std::max(worst_over, took_ms - budget_ms);
      ++count;
    }
  }
  std::printf("\nmean time/budget %.3f over %d GOs; largest overrun %.1f ms\n", sum_ratio / count, count,
              worst_over);

  player.close_input();
  player.wait_exit(kTimeoutMs);
  return 0;
}
