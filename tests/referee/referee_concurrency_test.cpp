// Games side by side: every game whole and numbered once, its noise
// independent of how many games run at once, a fault confined to its game.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "referee_runs.h"

namespace {

// The log lines by game, checking that each game's lines are contiguous.
std::map<int, std::vector<json>> lines_by_game(const std::vector<json>& log) {
  std::map<int, std::vector<json>> games;
  // Holds the games whose run of lines has ended. For the sequence 1, 1, 2, 1 the change to 2
  // closes game 1, so the last line is reported as split. The starting 0 is closed too, which is
  // harmless because games count from 1.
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

// Plays a series of one-end games with a fixed seed, so that two calls differ in nothing but the
// concurrency, and returns the log in file order.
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
  // Separate directories keep the two logs apart.
  ScratchDir one, three;
  std::map<int, std::vector<json>> alone = lines_by_game(run_series(one, 1, kGames));
  std::map<int, std::vector<json>> side_by_side = lines_by_game(run_series(three, 3, kGames));
  ASSERT_EQ(alone.size(), static_cast<size_t>(kGames));
  ASSERT_EQ(side_by_side.size(), static_cast<size_t>(kGames));
  // Holds the first throw of each game as text. The fake player asks for the same shot each time,
  // so two equal entries would mean that two games shared their noise.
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
      // These three fields depend on real elapsed time and differ between runs; the rest of each
      // line must match exactly.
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
  // The processes of this program share one marker file, which can be created once, so a single GO
  // in the whole series gets the garbage reply.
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
      // The programs swap seats after each game. The faulty one is player 1 in odd games, where
      // its loss reads 0-1, and player 2 in even games, where it reads 1-0.
      EXPECT_EQ(game["result"], number % 2 == 1 ? "0-1" : "1-0") << "the faulty program loses";
    } else {
      // The fault next door must not cut this game short.
      EXPECT_EQ(of_type(lines, "shot").size(), 16u) << "game " << number << ": " << reason;
    }
  }
  EXPECT_EQ(faults, 1);
  // Three slots, and the slot that had the fault started its program afresh.
  EXPECT_EQ(testing_support::read_pids(pid_file).size(), 4u);
  expect_all_gone(pid_file);
}

// Ctrl-C while games run side by side: one slot waits on a player that
// thinks for ever, the others keep finishing games. Every process goes, the
// log holds the finished games in whole lines and the summary counts them.
TEST(RefereeConcurrency, InterruptStopsEveryGameAndKeepsTheFinishedOnes) {
  ScratchDir dir;
  std::filesystem::path pid_file = dir.path() / "pids", output = dir.path() / "output.txt";
  std::filesystem::path stuck = dir.path() / "stuck", out = dir.path() / "out";
  // One process of this program hangs on the first GO; its other processes answer normally. Each
  // also leaves a sleeping child.
  std::string thinking = shell_quoted(kFake) + " silent-at-go --spawn --fault-once " +
                         shell_quoted(stuck.string()) + " --pid-file " + shell_quoted(pid_file.string());
  // The children of this program move to a session of their own, so signalling the player's
  // process group would not reach them. Both programs write to one pid file, so the final check
  // covers players and children alike.
  std::string quick = shell_quoted(kFake) + " play --escape --pid-file " + shell_quoted(pid_file.string());
  // Neither limit may end the series before the signal does: 100000 games are far more than the
  // wait allows, and 600000 ms gives the hanging player ten minutes.
  pid_t referee = testing_support::start_program(
      referee_command(dir, thinking, quick,
                      {"--ends", "1", "--pause", "0", "--games", "100000", "--concurrency", "3", "--time",
                       "600000", "--names", "thinking", "quick"}),
      output);
  // Counts by searching the raw text, because the log is read while the referee is still writing
  // and its last line may be incomplete.
  auto finished_games = [&] {
    std::string log = read_file(out / "games.jsonl");
    size_t count = 0;
    for (size_t at = log.find("\"type\":\"game\""); at != std::string::npos;
         at = log.find("\"type\":\"game\"", at + 1))
      ++count;
    return count;
  };
  // Wait (boundedly) until one game hangs and others have finished.
  for (int i = 0; i < 3000 && !(std::filesystem::exists(stuck) && finished_games() >= 3); ++i) {
    // 3000 rounds of 10 ms bound the wait to about 30 seconds of sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The loop also ends when its rounds run out, so both conditions are checked again before the
  // signal is sent.
  ASSERT_TRUE(std::filesystem::exists(stuck));
  ASSERT_GE(finished_games(), 3u);
  ::kill(referee, SIGINT);
  // 128 plus the signal number is the shell's convention for an end by signal, here 130.
  ASSERT_EQ(testing_support::wait_program(referee, 60), 128 + SIGINT) << read_file(output);
  expect_all_gone(pid_file);

  std::string log = read_file(out / "games.jsonl");
  ASSERT_FALSE(log.empty());
  // A missing final newline would mean that the last record was cut off.
  EXPECT_EQ(log.back(), '\n');
  std::istringstream lines(log);
  std::string line;
  std::vector<json> records;
  while (std::getline(lines, line)) {
    // With exceptions turned off, a bad line gives a discarded value, which the next check reports
    // together with its text.
    json record = json::parse(line, nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << "a broken line: " << line;
    records.push_back(record);
  }
  std::map<int, std::vector<json>> games = lines_by_game(records);
  for (auto& [number, game_lines] : games) {
    // Shots of a game that was cut off must not reach the log, so each game present has to end
    // with its result line.
    EXPECT_EQ(game_lines.back()["type"], "game") << "game " << number << " is in the log unfinished";
  }
  std::string text = read_file(output);
  // The summary must count exactly the games that are in the log.
  EXPECT_NE(text.find("Series: thinking vs quick, " + std::to_string(games.size()) + " games"),
            std::string::npos)
      << text;
}

}  // namespace
