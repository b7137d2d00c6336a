// The Windows player, cross-built with mingw-w64, run under Wine through
// pipes: the framing, the replies, the end of input and a whole refereed game.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "child_process.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using nlohmann::json;

namespace {

constexpr int kTimeoutMs = 60000;

// What stands at Vaskor_cnn/9net.txt.
enum class Ninth { kNetwork, kNothing, kDirectory };

// A working directory with small generated networks under Vaskor_cnn/.
class PlayerDir {
 public:
  explicit PlayerDir(Ninth ninth = Ninth::kNetwork) {
    const fs::path nets = scratch_.path() / "Vaskor_cnn";
    ok_ = run_program(CURLING_NET_EXE, {"random", nets.string(), "--small"}, path(), kTimeoutMs) == 0;
    if (ninth != Ninth::kNetwork) ok_ = ok_ && fs::remove(nets / "9net.txt");
    if (ninth == Ninth::kDirectory) ok_ = ok_ && fs::create_directory(nets / "9net.txt");
  }
  bool ok() const { return ok_; }
  std::string path() const { return scratch_.path().string(); }

 private:
  ScratchDir scratch_;
  bool ok_ = false;
};

// The Windows player under Wine, in `dir`.
class WinePlayer : public ChildProcess {
 public:
  explicit WinePlayer(const PlayerDir& dir) : ChildProcess(WINE_EXE, {PLAYER_EXE}, dir.path()) {}
};

std::string position_message() {
  std::string message = "POSITION 2.375 4.88 2.9 5.3 2.2 8.1";
  for (int k = 3; k < 16; ++k) message += " 0 0";
  return message;
}

// One BESTSHOT reply in the exact "%f %f %d" form, inside the shot window.
void expect_best_shot(const std::string& reply) {
  double vx = 0;
  double vy = 0;
  int spin = -1;
  ASSERT_EQ(std::sscanf(reply.c_str(), "BESTSHOT %lf %lf %d", &vx, &vy, &spin), 3) << "'" << reply << "'";
  char again[128];
  std::snprintf(again, sizeof again, "BESTSHOT %f %f %d", vx, vy, spin);
  EXPECT_EQ(reply, again);
  EXPECT_TRUE(spin == 0 || spin == 1) << spin;
  EXPECT_GE(vx, -3.1);
  EXPECT_LE(vx, 3.1);
  EXPECT_GE(vy, -33.700001);
  EXPECT_LE(vy, -26.7);
}

// Input written in one write, then closed: the exact bytes that come back.
struct ScriptCase {
  const char* name;
  std::string input;
  std::string output;
  int exit_status;
  Ninth ninth;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class WineScriptTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(WineScriptTest, WritesExactlyTheExpectedBytes) {
  const ScriptCase& c = GetParam();
  PlayerDir dir(c.ninth);
  ASSERT_TRUE(dir.ok());
  WinePlayer player(dir);
  ASSERT_TRUE(player.started());
  player.write_input(c.input);
  player.close_input();
  EXPECT_EQ(player.read_all_output(kTimeoutMs), c.output);
  EXPECT_EQ(player.wait_exit(kTimeoutMs), c.exit_status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineScriptTest,
    testing::Values(
        ScriptCase{"EndOfInputAtOnce", "", "", 0, Ninth::kNetwork},
        ScriptCase{"TwoMessagesInOneWrite", "ISREADY\0ISREADY\0"s, "READYOKREADYOK", 0, Ninth::kNetwork},
        ScriptCase{"UnterminatedAtEndOfInput", "NEWGAME a b\0isready"s, "READYOK", 0, Ninth::kNetwork},
        // The loader's line keeps its bare LF: no CR is added on Windows.
        ScriptCase{"MissingNetwork", "ISREADY\0"s, "not found Vaskor_cnn/9net.txt\n", 1, Ninth::kNothing},
        // The loader opens regular files only, on Windows too.
        ScriptCase{"NetworkIsADirectory", "ISREADY\0"s, "not found Vaskor_cnn/9net.txt\n", 1,
                   Ninth::kDirectory}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(WinePlayerTest, AnswersGoAndAnUnterminatedMessageWhileInputStaysOpen) {
  PlayerDir dir;
  ASSERT_TRUE(dir.ok());
  WinePlayer player(dir);
  ASSERT_TRUE(player.write_input("ISREADY\0"s));
  EXPECT_EQ(player.read_output(7, kTimeoutMs), "READYOK");
  ASSERT_TRUE(player.write_input(position_message() + "\0SETSTATE 0 0 2 0\0GO 2000 2000\0"s));
  expect_best_shot(player.read_chunk(kTimeoutMs));
  // No terminator and the input stays open: handled once nothing more comes.
  ASSERT_TRUE(player.write_input("SETSTATE 15 0 2 0\0GO 2000 2000"s));
  expect_best_shot(player.read_chunk(kTimeoutMs));
  player.close_input();
  EXPECT_EQ(player.read_all_output(kTimeoutMs), "");
  EXPECT_EQ(player.wait_exit(kTimeoutMs), 0);
}

// Two players seeded from the system's random source choose different shots
// for the same position; a toolchain whose random device is a fixed sequence
// would give the same ones.
TEST(WinePlayerTest, SeedsItsSearchDifferentlyEachRun) {
  PlayerDir dir;
  ASSERT_TRUE(dir.ok());
  std::string replies[2];
  for (std::string& reply : replies) {
    WinePlayer player(dir);
    player.write_input("ISREADY\0"s + position_message() + "\0SETSTATE 0 0 2 0\0GO 2000 2000\0"s);
    player.close_input();
    reply = player.read_all_output(kTimeoutMs);
    EXPECT_EQ(player.wait_exit(kTimeoutMs), 0);
    ASSERT_EQ(reply.substr(0, 7), "READYOK");
    expect_best_shot(reply.substr(7));
  }
  EXPECT_NE(replies[0], replies[1]);
}

// The baseline opponents built for Windows answer as on Linux. The heuristic
// is built only where Box2D could be cross-built.
class WineBaselineTest : public testing::TestWithParam<const char*> {};

TEST_P(WineBaselineTest, AnswersReadyAndGoAndEndsWithItsInput) {
  const fs::path exe = fs::path(WIN_BIN_DIR) / GetParam();
  if (!fs::exists(exe)) GTEST_SKIP() << exe << " was not built";
  ScratchDir dir;
  ChildProcess baseline(WINE_EXE, {exe.string(), "--seed", "1"}, dir.path().string());
  baseline.write_input(position_message() + "\0ISREADY\0SETSTATE 0 0 1 0\0GO 1000 1000\0"s);
  baseline.close_input();
  const std::string output = baseline.read_all_output(kTimeoutMs);
  EXPECT_EQ(baseline.wait_exit(kTimeoutMs), 0);
  ASSERT_EQ(output.substr(0, 7), "READYOK");
  expect_best_shot(output.substr(7));
}

INSTANTIATE_TEST_SUITE_P(Programs, WineBaselineTest,
                         testing::Values("curling-random.exe", "curling-heuristic.exe"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(8, std::string(info.param).find('.') - 8);
                         });

TEST(WineRefereeTest, GameOfTwoEndsAgainstTheRandomBaselineEndsWithoutFault) {
  PlayerDir dir;
  ASSERT_TRUE(dir.ok());
  const fs::path out = fs::path(dir.path()) / "out";
  // Wine's start (a few tenths of a second once its prefix exists, several
  // seconds when it must make one) comes on top of the player's own.
  ChildProcess referee(REFEREE_EXE,
                       {"--p1", "'"s + WINE_EXE + "' '" + PLAYER_EXE + "'", "--p1-dir", dir.path(), "--p2",
                        "'"s + RANDOM_EXE + "' --seed 2", "--ends", "2", "--time", "4000", "--pause", "0",
                        "--seed", "1", "--ready-timeout", "60000", "--out", out.string()},
                       dir.path());
  referee.close_input();
  const std::string screen = referee.read_all_output(240000);
  ASSERT_EQ(referee.wait_exit(kTimeoutMs), 0) << screen;
  std::ifstream log(out / "games.jsonl");
  int shots = 0;
  json game;
  for (std::string line; std::getline(log, line);) {
    const json record = json::parse(line);
    if (record["type"] == "shot") ++shots;
    if (record["type"] == "game") game = record;
  }
  EXPECT_EQ(shots, 32);
  ASSERT_TRUE(game.is_object()) << screen;
  const std::string reason = game["reason"];
  EXPECT_TRUE(reason == "higher total" || reason == "equal totals") << reason;
}

}  // namespace
