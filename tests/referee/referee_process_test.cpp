// Runs the real referee with the baselines and with scripted misbehaving
// players.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "referee/match_rules.h"
#include "referee/wire_format.h"
#include "referee_runs.h"

namespace {

// Replays the referee's bookkeeping from the log alone. The test keeps its own position, clocks,
// totals and first thrower, advances them shot by shot and end by end, and compares them with what
// the referee recorded.
TEST(RefereeGame, BaselinesPlayFullEndsWithConsistentScoresAndPictures) {
  ScratchDir dir;
  auto run = run_program(
      referee_command(dir, shell_quoted(kHeuristic) + " --seed 1", shell_quoted(kRandom) + " --seed 2",
                      {"--ends", "2", "--pause", "0", "--seed", "5", "--time", "60000"}),
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Elo difference"), std::string::npos) << run.output;

  std::vector<json> log = read_log(dir.path() / "out");
  std::vector<json> shots = of_type(log, "shot"), ends = of_type(log, "end"), games = of_type(log, "game");
  ASSERT_EQ(shots.size(), 32u);
  ASSERT_EQ(ends.size(), 2u);
  ASSERT_EQ(games.size(), 1u);

  // Counted from 1 as in the log, while the rule functions take and return seats from 0; hence the
  // - 1 and + 1 around their calls.
  int expected_first = 1;
  std::array<int, 2> totals{};
  // Declared outside the loop over the ends, since the clocks run through the whole game and are
  // not refilled for the second end.
  std::array<long long, 2> remaining{60000, 60000};
  for (int e = 0; e < 2; ++e) {
    const json& end = ends[e];
    EXPECT_EQ(end["end"], e + 1);
    EXPECT_EQ(end["first"], expected_first);
    // Each end starts on an empty sheet, so the first before must hold no stones.
    sim::Position position{};
    for (int n = 0; n < 16; ++n) {
      // The shots of both ends lie in one list: shot 3 of the second end is entry 1 * 16 + 3 = 19.
      const json& shot = shots[e * 16 + n];
      SCOPED_TRACE("end " + std::to_string(e + 1) + " shot " + std::to_string(n));
      EXPECT_EQ(shot["end"], e + 1);
      EXPECT_EQ(shot["shot"], n);
      EXPECT_EQ(shot["player"], referee::thrower_of(expected_first - 1, n) + 1);
      EXPECT_TRUE(same_stones(position_of(shot["before"]), position))
          << "each shot starts where the last one stopped";
      int seat = shot["player"].get<int>() - 1;
      // The first 100 ms of every reply are free, as on the reference server.
      EXPECT_EQ(shot["charged"], std::max(0LL, shot["ms"].get<long long>() - 100));
      // A reply that took 350 ms is charged 250, which takes a clock of 60000 to 59750. The clock
      // stops at 0 and does not go negative.
      remaining[seat] = std::max(0LL, remaining[seat] - shot["charged"].get<long long>());
      EXPECT_EQ(shot["remaining"][seat], remaining[seat]);
      // Becomes the expected before of the next shot and, after the last one, the expected final
      // stones of the end.
      position = position_of(shot["after"]);
    }
    EXPECT_TRUE(same_stones(position_of(end["stones"]), position));
    int odd_score = sim::score(position);
    // The logged score is from player 1's side, whoever threw first, so the raw score has to be
    // converted with the first thrower of this end.
    EXPECT_EQ(end["score"], referee::seat1_score(expected_first - 1, odd_score));
    int s = end["score"];
    // One signed number serves both players: a score of -2 adds 0 to player 1 and 2 to player 2.
    totals[0] += std::max(s, 0);
    totals[1] += std::max(-s, 0);
    // Who starts the next end follows from this end's score, so the update has to come after the
    // checks that use the old value.
    expected_first = referee::next_first(expected_first - 1, odd_score) + 1;

    std::string png = read_file(dir.path() / "out" / ("game01_end0" + std::to_string(e + 1) + ".png"));
    // These four bytes open the signature of a PNG file; the picture itself is not examined.
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
  }
  EXPECT_EQ(games[0]["total"], json(totals));
  // Without --names the log falls back to the names of the programs.
  EXPECT_EQ(games[0]["names"], json({"curling-heuristic", "curling-random"}));
  std::string expected_result = totals[0] > totals[1] ? "1-0" : totals[0] < totals[1] ? "0-1" : "1/2-1/2";
  EXPECT_EQ(games[0]["result"], expected_result);
}

// The names in a game's record are in seat order, so they swap in the second game, while the
// summary keeps the order of the command line.
TEST(RefereeGame, SeatsAlternateOverASeries) {
  ScratchDir dir;
  auto run = run_program(
      referee_command(dir, shell_quoted(kRandom) + " --seed 1", shell_quoted(kRandom) + " --seed 2",
                      {"--ends", "1", "--pause", "0", "--games", "3", "--names", "a", "b"}),
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> games = of_type(read_log(dir.path() / "out"), "game");
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0]["names"], json({"a", "b"}));
  EXPECT_EQ(games[1]["names"], json({"b", "a"}));
  EXPECT_EQ(games[2]["names"], json({"a", "b"}));
  EXPECT_NE(run.output.find("Series: a vs b, 3 games"), std::string::npos) << run.output;
}

// The bytes each program receives over a two-game series, rebuilt from the
// log, must be exactly what reached it: order, wording, number format and
// NUL framing; ISREADY once per process, the lone NUL after GAMEINFO, and
// each program's own thinking time whichever seat it has. Program two takes
// one message per read, so the games only complete if the pause keeps the
// messages apart.
TEST(RefereeGame, PlayersReceiveTheServerMessagesFramedByNul) {
  ScratchDir dir;
  std::array<std::string, 2> transcripts = {(dir.path() / "t1").string(), (dir.path() / "t2").string()};
  // Adding --pause 0 here would break the second player: in strict mode it drops whatever follows
  // the first terminator of a read. The two different times make it visible if a clock stays with
  // the seat instead of following its program.
  auto run = run_program(
      referee_command(
          dir, shell_quoted(kFake) + " play --transcript " + shell_quoted(transcripts[0]),
          shell_quoted(kFake) + " play --strict --transcript " + shell_quoted(transcripts[1]),
          {"--ends", "1", "--games", "2", "--p1-time", "3000", "--p2-time", "7000", "--names", "one", "two"}),
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> log = read_log(dir.path() / "out");
  std::vector<json> shots = of_type(log, "shot"), ends = of_type(log, "end"), games = of_type(log, "game");
  ASSERT_EQ(shots.size(), 32u);
  ASSERT_EQ(games.size(), 2u);
  const std::array<long long, 2> program_time = {3000, 7000};

  std::array<std::string, 2> expected;  // by program
  // The NUL is added as a character, because a string literal would end before it. This stands
  // outside the loop over the games since each program keeps its process for both.
  for (std::string& e : expected) e += std::string("ISREADY") + '\0';
  for (int g = 0; g < 2; ++g) {
    std::string reason = games[g]["reason"];
    // A fault would cut the game short and shift the shot indexes used below, so the test stops
    // here instead of reporting a misleading difference.
    ASSERT_TRUE(reason == "higher total" || reason == "equal totals") << reason;  // not a fault
    std::array<int, 2> program_of_seat = {g, 1 - g};  // program one is player 1 in game 1
    // Appends one framed message to both transcripts. An empty message adds a lone NUL.
    auto to_both = [&](const std::string& m) {
      for (std::string& e : expected) e += m + '\0';
    };
    to_both(g == 0 ? "NEWGAME one two" : "NEWGAME two one");
    to_both("GAMEINFO 0 0");
    to_both("");
    // The clocks start afresh in each game and are in seat order: 3000 and 7000 in the first game,
    // 7000 and 3000 in the second.
    std::array<long long, 2> remaining = {program_time[program_of_seat[0]], program_time[program_of_seat[1]]};
    for (int n = 0; n < 16; ++n) {
      const json& shot = shots[g * 16 + n];
      // Both programs get the position and state before each shot, including the one that is not
      // to throw.
      to_both(referee::position_message(position_of(shot["before"])));
      int thrower = shot["player"].get<int>() - 1;
      to_both("SETSTATE " + std::to_string(n) + " 0 1 " + std::to_string(thrower));
      // GO reaches the thrower alone but carries both clocks, player 1's first, as they stood
      // before this shot.
      expected[program_of_seat[thrower]] +=
          "GO " + std::to_string(remaining[0]) + " " + std::to_string(remaining[1]) + '\0';
      // Takes over the clocks after the shot, ready for the next GO.
      remaining = {shot["remaining"][0].get<long long>(), shot["remaining"][1].get<long long>()};
    }
    int score = ends.at(g)["score"];
    to_both("SCORE " + std::to_string(score));
    for (int seat = 0; seat < 2; ++seat) {
      // SCORE is the same text for both programs, but GAMEOVER depends on the seat. With a score
      // of 2 seat 0 reads WIN and seat 1 reads LOSE. A single end is played, so its score decides
      // the game.
      int own = seat == 0 ? score : -score;
      expected[program_of_seat[seat]] += std::string("GAMEOVER ") +
                                         (own > 0   ? "WIN"
                                          : own < 0 ? "LOSE"
                                                    : "DRAW") +
                                         '\0';
    }
  }
  EXPECT_EQ(read_file(transcripts[0]), expected[0]);
  EXPECT_EQ(read_file(transcripts[1]), expected[1]);
}

// With no thinking time at all, a player that answers at once still plays
// whole games: every GO has 100 ms free and 100 ms of grace.
TEST(RefereeGame, EveryGoHasItsFreeTimeAndGrace) {
  ScratchDir dir;
  std::string fake = shell_quoted(kFake) + " play";
  auto run = run_program(referee_command(dir, fake, fake, {"--ends", "1", "--pause", "0", "--time", "0"}),
                         dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> log = read_log(dir.path() / "out");
  ASSERT_EQ(of_type(log, "shot").size(), 16u);
  // The clocks start at 0 and must stay there, not fall below it.
  for (const json& shot : of_type(log, "shot")) EXPECT_EQ(shot["remaining"], json({0, 0}));
  // A timeout would have left its own reason here.
  EXPECT_EQ(of_type(log, "game").at(0)["reason"], "higher total");
}

// One way for a player to fail and what the referee must say about it. The label also becomes the
// name of the test, so it has to be unique and a valid identifier.
struct FaultCase {
  const char* label;
  int seat;                        // 1 or 2: where the faulty player sits
  std::string fake_args;           // mode and options of the faulty player
  std::vector<std::string> extra;  // referee options
  std::string reason;              // expected in the game's reason
};

// GoogleTest finds this overload by its name and prints the label with it; otherwise it would dump
// the bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class RefereeFault : public ::testing::TestWithParam<FaultCase> {};

// Plays one game between a scripted player and a sound baseline, then checks the result, the
// reason and that no process is left. A player's fault is a normal outcome for the referee, which
// must still exit with 0.
TEST_P(RefereeFault, FaultyPlayerLosesWithReasonAndLeavesNothingRunning) {
  const FaultCase& c = GetParam();
  ScratchDir dir;
  std::filesystem::path pid_file = dir.path() / "pids";
  // The pid file is given to the faulty player alone, which writes its own id there and that of a
  // child it leaves behind.
  std::string fake =
      shell_quoted(kFake) + " " + c.fake_args + " --pid-file " + shell_quoted(pid_file.string());
  std::string good = shell_quoted(kRandom) + " --seed 4";
  std::vector<std::string> extra = {"--ends", "1", "--pause", "0"};
  // Case options such as --time 300 go after the common ones.
  extra.insert(extra.end(), c.extra.begin(), c.extra.end());
  auto run = run_program(referee_command(dir, c.seat == 1 ? fake : good, c.seat == 1 ? good : fake, extra),
                         dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> games = of_type(read_log(dir.path() / "out"), "game");
  ASSERT_EQ(games.size(), 1u) << run.output;
  // The result lists player 1 first, so a fault in seat 1 reads 0-1.
  EXPECT_EQ(games[0]["result"], c.seat == 1 ? "0-1" : "1-0");
  std::string reason = games[0]["reason"];
  // The reason must name the seat as well as the fault, and the fault must also reach the console
  // output.
  EXPECT_NE(reason.find("(player " + std::to_string(c.seat) + ")"), std::string::npos) << reason;
  EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
  expect_all_gone(pid_file);
}

// Status 3 is what the fake player returns, and signal 9 is the SIGKILL it sends itself. The
// overlong reply is a valid 18-byte text plus 1982 spaces, 2000 bytes in all, so its length alone
// condemns it. The short limits of 300 ms keep the silent cases quick, and their extra children
// test the cleaning up.
INSTANTIATE_TEST_SUITE_P(
    Faults, RefereeFault,
    ::testing::Values(FaultCase{"ExitsAtStart", 2, "exit-at-start", {}, "exited with status 3"},
                      FaultCase{"ExitsWhenAsked", 1, "exit-at-go", {}, "exited with status 3"},
                      FaultCase{"KilledWhenAsked", 2, "killed-at-go", {}, "was killed by signal 9"},
                      FaultCase{"NeverReady",
                                2,
                                "silent --spawn",
                                {"--ready-timeout", "300"},
                                "did not answer ISREADY within 300 ms"},
                      FaultCase{
                          "NeverAnswersGo", 1, "silent-at-go --spawn", {"--time", "300"}, "ran out of time"},
                      FaultCase{"NeverAnswersGoAndLeftASessionBehind",
                                2,
                                "silent-at-go --escape",
                                {"--time", "300"},
                                "ran out of time"},
                      FaultCase{"AnswersWithoutEnd", 2, "endless-at-go", {}, "which is not a valid BESTSHOT"},
                      FaultCase{"AnswersInHexadecimal",
                                1,
                                "hex-at-go",
                                {},
                                "replied \"BESTSHOT 0x0p0 -30 1\", which is not a valid BESTSHOT"},
                      FaultCase{"AnswersValidButTooLong", 2, "long-at-go", {}, "(more than 1024 bytes)"},
                      FaultCase{"AnswersGarbage",
                                2,
                                "garbage-at-go",
                                {},
                                "replied \"HELLO 1 2 3\", which is not a valid BESTSHOT"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// A reply written in pieces is judged as the same reply written whole.
TEST(RefereeGame, ReplyInPiecesCountsAsTheWholeReply) {
  // The pieces arrive about 10 ms apart, and after the second one the text is BESTSHOT 0.1, which
  // is no complete reply. The referee must not judge it at that point.
  ScratchDir dir;
  auto run = run_program(referee_command(dir, shell_quoted(kFake) + " pieces-at-go",
                                         shell_quoted(kFake) + " play", {"--ends", "1", "--pause", "0"}),
                         dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> log = read_log(dir.path() / "out");
  std::vector<json> shots = of_type(log, "shot");
  ASSERT_EQ(shots.size(), 16u) << run.output;
  // The asked values must be those of the joined text: 0.1 and 00000 make 0.100000.
  for (const json& shot : shots) EXPECT_EQ(shot["asked"], json({{"vx", 0.1}, {"vy", -30}, {"spin", 1}}));
}

// The end of a player's output completes its reply: the shot is played,
// and only the next GO finds the player gone.
TEST(RefereeGame, ReplyBeforeAnExitIsPlayed) {
  ScratchDir dir;
  auto run = run_program(referee_command(dir, shell_quoted(kFake) + " reply-and-exit-at-go",
                                         shell_quoted(kFake) + " play", {"--ends", "1", "--pause", "0"}),
                         dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> log = read_log(dir.path() / "out");
  std::vector<json> shots = of_type(log, "shot");
  // The number of shots is left open, because the game breaks off when the player is next asked.
  ASSERT_FALSE(shots.empty()) << run.output;
  EXPECT_EQ(shots[0]["player"], 1);
  EXPECT_EQ(shots[0]["asked"]["vx"], 0.1);
  std::string reason = of_type(log, "game").at(0)["reason"];
  // Leaving with status 0 is still a fault when a reply is due.
  EXPECT_NE(reason.find("(player 1) exited with status 0"), std::string::npos) << reason;
}

TEST(RefereeGame, ConcedingLosesTheGameAndThePlayerPlaysOn) {
  ScratchDir dir;
  std::filesystem::path pid_file = dir.path() / "pids";
  // The marker file limits the concession to the first GO this program gets, which falls in the
  // first game, where it is player 2.
  std::string conceding = shell_quoted(kFake) + " concede-at-go --fault-once " +
                          shell_quoted((dir.path() / "once").string()) + " --pid-file " +
                          shell_quoted(pid_file.string());
  auto run =
      run_program(referee_command(dir, shell_quoted(kFake) + " play", conceding,
                                  {"--ends", "1", "--pause", "0", "--games", "2", "--names", "a", "b"}),
                  dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> games = of_type(read_log(dir.path() / "out"), "game");
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0]["reason"], "conceded");
  EXPECT_EQ(games[0]["result"], "1-0");
  // In the second game the same process finds the marker taken and plays normal shots.
  EXPECT_NE(games[1]["reason"], "conceded");
  EXPECT_EQ(testing_support::read_pids(pid_file).size(), 1u) << "a concession is no fault: no restart";
  EXPECT_NE(run.output.find("(conceded)"), std::string::npos) << run.output;
  // Concessions are counted by program and not by seat.
  EXPECT_NE(run.output.find("conceded: a 0, b 1"), std::string::npos) << run.output;
}

// What a program started ends with the series, also what left its process group.
TEST(RefereeGame, EverythingAProgramStartedEndsWithTheSeries) {
  ScratchDir dir;
  std::filesystem::path pid_file = dir.path() / "pids";
  // Either option makes the fake player fork, and both together still fork once, with the child in
  // its own session.
  auto run = run_program(
      referee_command(
          dir, shell_quoted(kFake) + " play --escape --spawn --pid-file " + shell_quoted(pid_file.string()),
          shell_quoted(kFake) + " play", {"--ends", "1", "--pause", "0"}),
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(testing_support::read_pids(pid_file).size(), 2u);  // the player and its escaped child
  expect_all_gone(pid_file);
}

TEST(RefereeFaults, ProgramThatCannotStartLosesEveryGame) {
  ScratchDir dir;
  // The path points into the fresh scratch directory, where no such program exists. The series
  // must still run to its end and count both games.
  auto run =
      run_program(referee_command(dir, shell_quoted(kRandom), shell_quoted((dir.path() / "missing").string()),
                                  {"--ends", "1", "--pause", "0", "--games", "2"}),
                  dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> games = of_type(read_log(dir.path() / "out"), "game");
  ASSERT_EQ(games.size(), 2u);
  // The missing program is player 2 in the first game and player 1 in the second, so its two
  // losses read 1-0 and 0-1.
  EXPECT_EQ(games[0]["result"], "1-0");
  EXPECT_EQ(games[1]["result"], "0-1");
  EXPECT_NE(games[0]["reason"].get<std::string>().find("could not be started"), std::string::npos);
}

TEST(RefereeFaults, FaultyPlayerIsStartedAfreshForTheNextGame) {
  ScratchDir dir;
  std::filesystem::path pid_file = dir.path() / "pids";
  // Without a marker file the garbage comes at the first GO of each process, so this program loses
  // both games, first as player 1 and then as player 2.
  auto run = run_program(
      referee_command(dir,
                      shell_quoted(kFake) + " garbage-at-go --pid-file " + shell_quoted(pid_file.string()),
                      shell_quoted(kRandom), {"--ends", "1", "--pause", "0", "--games", "2"}),
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<json> games = of_type(read_log(dir.path() / "out"), "game");
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0]["result"], "0-1");
  EXPECT_EQ(games[1]["result"], "1-0");
  // One process per game: the one that failed is replaced. After a concession there would be a
  // single id.
  EXPECT_EQ(testing_support::read_pids(pid_file).size(), 2u);
  expect_all_gone(pid_file);
}

TEST(RefereeFaults, TerminationSignalEndsTheSeriesAndItsPlayers) {
  ScratchDir dir;
  std::filesystem::path pid_file = dir.path() / "pids";
  std::filesystem::path output = dir.path() / "output.txt";
  std::filesystem::path transcript = dir.path() / "transcript";
  // Started without waiting for its end, since the signal has to arrive while the referee is
  // running. Ten minutes on the clock keep the silent player from losing on time first.
  pid_t referee = testing_support::start_program(
      referee_command(dir, shell_quoted(kRandom),
                      shell_quoted(kFake) + " silent-at-go --spawn --pid-file " +
                          shell_quoted(pid_file.string()) + " --transcript " +
                          shell_quoted(transcript.string()),
                      {"--pause", "0", "--time", "600000"}),
      output);
  // Wait (boundedly) until the player, which has started a child, is thinking about its first shot.
  for (int i = 0; i < 1000 && read_file(transcript).find("GO ") == std::string::npos; ++i) {
    // At most 1000 rounds of 10 ms, about ten seconds of sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Tells a player that was really asked from a wait that simply ran out.
  ASSERT_NE(read_file(transcript).find("GO "), std::string::npos);
  // The fake player records its child and itself before it reads any input, so both ids are in the
  // file once a GO has been seen.
  ASSERT_EQ(testing_support::read_pids(pid_file).size(), 2u);
  ::kill(referee, SIGTERM);
  // SIGTERM is 15, so the expected status is 143.
  EXPECT_EQ(testing_support::wait_program(referee, 30), 128 + SIGTERM) << read_file(output);
  expect_all_gone(pid_file);
  // The only game was cut off and must not be recorded as finished.
  EXPECT_TRUE(of_type(read_log(dir.path() / "out"), "game").empty());
  // With no finished game there is nothing to divide by; the summary has to say none instead of
  // printing a nan.
  EXPECT_EQ(read_file(output).find("nan"), std::string::npos) << read_file(output);
  EXPECT_NE(read_file(output).find("Elo difference: none"), std::string::npos) << read_file(output);
}

// The message is a fragment that must occur somewhere in the output.
struct UsageCase {
  std::vector<std::string> args;
  int exit_code;
  std::string message;
};

TEST(RefereeUsage, CommandLineErrorsAreReportedBeforeAnythingRuns) {
  // Help ends with 0 and the errors with 2. The names x and y need not be real programs, since
  // these errors are found before a player starts. The unclosed quote in 'y shows that player
  // commands are split at this stage too, and --sprt 5 0 has its bounds the wrong way round.
  const UsageCase cases[] = {
      {{"--help"}, 0, "--free-guard"},
      {{"--p1", "x"}, 2, "both --p1 and --p2"},
      {{"--p1", "x", "--p2", "'y"}, 2, "unterminated single quote"},
      {{"--p1", "x", "--p2", "y", "--ends", "0"}, 2, "--ends"},
      {{"--p1", "x", "--p2", "y", "--noise", "0.1"}, 2, "--noise"},
      {{"--p1", "x", "--p2", "y", "--colour"}, 2, "unknown option"},
      {{"--p1", "x", "--p2", "y", "--sprt", "5", "0", "--games", "10"}, 2, "ELO0 < ELO1"},
      {{"--p1", "x", "--p2", "y", "--sprt", "0", "5"}, 2, "--games of at least 2"},
      {{"--p1", "x", "--p2", "y", "--alpha", "0.1"}, 2, "belong to --sprt"},
      {{"--p1", "x", "--p2", "y", "--sprt", "0", "5", "--games", "9", "--beta", "0.7"}, 2, "--beta"},
      {{"--p1", "x", "--p2", "y", "--concurrency", "0"}, 2, "--concurrency"},
      {{"--p1", "x", "--p2", "y", "--p2-time", "-1"}, 2, "--p2-time"},
  };
  for (const UsageCase& c : cases) {
    ScratchDir dir;
    // The arguments are passed as they stand, because referee_command takes both players and could
    // not express a missing one.
    std::vector<std::string> argv = {kReferee};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto run = run_program(argv, dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace
