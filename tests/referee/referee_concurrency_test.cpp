// Games side by side: every game whole and numbered once, its noise
// independent of how many games run at once, a fault confined to its game.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "referee_runs.h"

namespace {

// The log lines by game, checking that each game's lines are contiguous.
std::map<int, std::vector<json>> lines_by_game(const std::vector<json>& log) {
  std::map<int, std::vector<json>> games;
  std::set<int> closed;
  int current = 0;
  for (const json& line : log) {
    int game = line["game"];
    if (game != current) {
      EXPECT_EQ(closed.count(game), 0u) << "the lines of game " << game << " are split";
      closed.insert(current);
      current = game;
    }
    games[game].push_back(line);
  }
  return games;
}

std::vector<json> run_series(const ScratchDir& dir, int concurrency, int games) {
  std::string fake = shell_quoted(kFake) + " play";
  auto run =
      run_program(referee_command(dir, fake, fake,
                                  {"--ends", "1", "--pause", "0", "--seed", "11", "--games",
                                   std::to_string(games), "--concurrency", std::to_string(concurrency)}),
                  dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (int g = 1; g <= games; ++g) {
    EXPECT_NE(run.output.find("game " + std::to_string(g) + " of " + std::to_string(games) + ":"),
              std::string::npos)
        << run.output;
  }
  return read_log(dir.path() / "out");
}

TEST(RefereeConcurrency, GamesAreWholeAndThrowTheSameNoiseWhateverTheConcurrency) {
  constexpr int kGames = 6;
  ScratchDir one, three;
  std::map<int, std::vector<json>> alone = lines_by_game(run_series(one, 1, kGames));
  std::map<int, std::vector<json>> side_by_side = lines_by_game(run_series(three, 3, kGames));
  ASSERT_EQ(alone.size(), static_cast<size_t>(kGames));
  ASSERT_EQ(side_by_side.size(), static_cast<size_t>(kGames));
  std::set<std::string> thrown_seen;
  for (int g = 1; g <= kGames; ++g) {
    SCOPED_TRACE("game " + std::to_string(g));
    const std::vector<json>& a = alone[g];
    const std::vector<json>& b = side_by_side[g];
    ASSERT_EQ(b.size(), 18u);  // 16 shots, the end, the game
    EXPECT_EQ(of_type(b, "game").size(), 1u);
    EXPECT_EQ(b.back()["type"], "game");
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      json x = a[i], y = b[i];
      x.erase("ms"), y.erase("ms"), x.erase("charged"), y.erase("charged");
      x.erase("remaining"), y.erase("remaining");
      EXPECT_EQ(x, y) << "line " << i;
    }
    // Every game has noise of its own.
    EXPECT_TRUE(thrown_seen.insert(of_type(b, "shot")[0]["thrown"].dump()).second);
  }
}

TEST(RefereeConcurrency, AFaultLosesOnlyItsGame) {
  ScratchDir dir;
  std::filesystem::path pid_file = dir.path() / "pids";
  std::string faulty = shell_quoted(kFake) + " garbage-at-go --fault-once " +
                       shell_quoted((dir.path() / "fault").string()) + " --pid-file " +
                       shell_quoted(pid_file.string());
  std::string good = shell_quoted(kFake) + " play";
  auto run =
      run_program(referee_command(dir, faulty, good,
                                  {"--ends", "1", "--pause", "0", "--games", "5", "--concurrency", "3"}),
                  dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::map<int, std::vector<json>> games = lines_by_game(read_log(dir.path() / "out"));
  ASSERT_EQ(games.size(), 5u);
  int faults = 0;
  for (auto& [number, lines] : games) {
    json game = lines.back();
    ASSERT_EQ(game["type"], "game");
    std::string reason = game["reason"];
    if (reason.find("not a valid BESTSHOT") != std::string::npos) {
      ++faults;
      EXPECT_EQ(game["result"], number % 2 == 1 ? "0-1" : "1-0") << "the faulty program loses";
    } else {
      EXPECT_EQ(of_type(lines, "shot").size(), 16u) << "game " << number << ": " << reason;
    }
  }
  EXPECT_EQ(faults, 1);
  // Three slots, and the slot that had the fault started its program afresh.
  EXPECT_EQ(testing_support::read_pids(pid_file).size(), 4u);
  expect_all_gone(pid_file);
}

}  // namespace
