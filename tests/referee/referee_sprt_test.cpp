// A series under a sequential test stops as soon as the test decides.
#include <gtest/gtest.h>

#include "referee_runs.h"

namespace {

struct SprtRun {
  const char* label;
  bool heuristic_first;  // the heuristic, which beats the random player, is --p1
  const char* verdict;
};

TEST(RefereeSprt, ClearEdgeStopsTheSeriesEarlyWithTheVerdict) {
  // The same two programs swap seats between the cases, and the verdict must flip with them
  // because it is given from --p1's side.
  const SprtRun runs[] = {{"stronger --p1", true, "SPRT: H1 accepted"},
                          {"weaker --p1", false, "SPRT: H0 accepted"}};
  for (const SprtRun& r : runs) {
    SCOPED_TRACE(r.label);
    // A new directory for each case keeps the first series' log out of the second's game count.
    ScratchDir dir;
    std::string strong = shell_quoted(kHeuristic) + " --seed 1", weak = shell_quoted(kRandom) + " --seed 2";
    auto run =
        run_program(referee_command(dir, r.heuristic_first ? strong : weak, r.heuristic_first ? weak : strong,
                                    {"--ends", "1", "--pause", "0", "--seed", "3", "--games", "60",
                                     "--concurrency", "4", "--sprt", "0", "200"}),
                    dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The newline requires the verdict to end its line.
    EXPECT_NE(run.output.find(std::string(r.verdict) + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("LLR "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Elo difference from the pairs"), std::string::npos) << run.output;
    size_t games = of_type(read_log(dir.path() / "out"), "game").size();
    // Fewer than the 60 games asked for proves the early stop; the lower bound below equals the
    // --concurrency value.
    EXPECT_LT(games, 60u) << "the series went on after the test had decided";
    EXPECT_GE(games, 4u);
  }
}

}  // namespace
