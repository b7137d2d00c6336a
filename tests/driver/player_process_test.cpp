// Starts the real player in a scratch working directory, talks to it through
// pipes and checks the exact bytes it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Generous limits: they only matter when the player misbehaves.
constexpr int kTimeoutMs = 30000;
const std::string kFallback = "BESTSHOT 0.000000 -30.200001 1";

enum class NetworkSet {
  kGenerated,     // small generated networks
  kEmptyFiles,    // sixteen files without layers: fast, seven or more values
  kNinthMissing,  // as kEmptyFiles, without 9net.txt
  kForgedReply,   // as kEmptyFiles, 1net.txt holding a NUL-framed READYOK
  kFirstIsFifo,   // as kEmptyFiles, 1net.txt a FIFO that nobody writes
};

// A scratch working directory with a network set under Vaskor_cnn/.
class PlayerDir {
 public:
  explicit PlayerDir(NetworkSet set) {
    const fs::path nets = scratch_.path() / "Vaskor_cnn";
    fs::create_directory(nets);
    if (set == NetworkSet::kGenerated) {
      generated_ = run_program(CURLING_NET_EXE, {"random", nets.string(), "--small", "--seed", "7"}, path(),
                               kTimeoutMs) == 0;
      return;
    }
    for (int k = 1; k <= 16; ++k) {
      if (set == NetworkSet::kNinthMissing && k == 9) continue;
      if (set == NetworkSet::kFirstIsFifo && k == 1) continue;
      write_network(k, k == 1 && set == NetworkSet::kForgedReply ? "x\0READYOK\0y"s : "");
    }
    generated_ = set != NetworkSet::kFirstIsFifo || mkfifo((nets / "1net.txt").c_str(), 0600) == 0;
  }

  void write_network(int file_number, const std::string& text) const {
    scratch_.write("Vaskor_cnn/" + std::to_string(file_number) + "net.txt", text);
  }
  bool ok() const { return generated_; }
  std::string path() const { return scratch_.path().string(); }

 private:
  ScratchDir scratch_;
  bool generated_ = false;
};

// Sends `input` in one write, ends the input and returns everything the
// player wrote, with its exit status.
struct Session {
  std::string output;
  int exit_status;
};

Session run_player(const PlayerDir& dir, const std::string& input) {
  ChildProcess player(PLAYER_EXE, {}, dir.path());
  player.write_input(input);
  player.close_input();
  Session session;
  session.output = player.read_all_output(kTimeoutMs);
  session.exit_status = player.wait_exit(kTimeoutMs);
  return session;
}

// Checks one BESTSHOT reply: the exact "%f %f %d" form and the shot window.
void expect_best_shot(const std::string& reply) {
  double vx = 0;
  double vy = 0;
  int spin = -1;
  ASSERT_EQ(std::sscanf(reply.c_str(), "BESTSHOT %lf %lf %d", &vx, &vy, &spin), 3) << "'" << reply << "'";
  // Printing the parsed values the same way gives the same bytes only if the
  // reply had exactly that form, with nothing after it.
  char again[128];
  std::snprintf(again, sizeof again, "BESTSHOT %f %f %d", vx, vy, spin);
  EXPECT_EQ(reply, again);
  EXPECT_TRUE(spin == 0 || spin == 1) << spin;
  EXPECT_GE(vx, -3.1);
  EXPECT_LE(vx, 3.1);
  EXPECT_GE(vy, -33.700001);
  EXPECT_LE(vy, -26.7);
}

// A shot that a search chose: in the window, and not the shot a player
// without networks falls back to.
void expect_searched_shot(const std::string& reply) {
  expect_best_shot(reply);
  EXPECT_NE(reply, kFallback);
}

std::string position_message() {
  // Two stones in the house, one guard, the rest not in play.
  std::string message = "POSITION 2.375 4.88 2.9 5.3 2.2 8.1";
  for (int k = 3; k < 16; ++k) message += " 0 0";
  return message;
}

// Runs of messages whose replies do not depend on the random generator.
struct ScriptCase {
  const char* name;
  NetworkSet set;
  std::string input;
  std::string output;
  int exit_status;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class PlayerScriptTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(PlayerScriptTest, WritesExactlyTheExpectedBytes) {
  const ScriptCase& c = GetParam();
  PlayerDir dir(c.set);
  ASSERT_TRUE(dir.ok());
  const Session session = run_player(dir, c.input);
  EXPECT_EQ(session.output, c.output);
  EXPECT_EQ(session.exit_status, c.exit_status);
}

const std::string kOverlong = "ISREADY" + std::string(5000, ' ');

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerScriptTest,
    testing::Values(ScriptCase{"EndOfInputAtOnce", NetworkSet::kEmptyFiles, "", "", 0},
                    ScriptCase{"ReadyAlone", NetworkSet::kEmptyFiles, "ISREADY\0"s, "READYOK", 0},
                    ScriptCase{"UnterminatedAtEndOfInput", NetworkSet::kEmptyFiles, "isready", "READYOK", 0},
                    ScriptCase{"SilentCommands", NetworkSet::kEmptyFiles,
                               "NEWGAME a b\nGAMEINFO 0 0\nISREADY\n" + position_message() +
                                   "\nSETSTATE 0 0 1 0\nSCORE 1\nFOO 1 2\nGOX 100 100\nGO\t1000 1000\nGO\n"
                                   "GAMEOVER WIN\n",
                               "READYOK", 0},
                    ScriptCase{"GoBeforeReady", NetworkSet::kEmptyFiles, "GO 1000 1000\0"s, kFallback, 0},
                    ScriptCase{"ShotNumberAboveRange", NetworkSet::kEmptyFiles,
                               "ISREADY\nSETSTATE 16 0 1 0\nGO 1000 1000\n", "READYOK" + kFallback, 0},
                    ScriptCase{"ShotNumberBelowRange", NetworkSet::kEmptyFiles,
                               "ISREADY\nSETSTATE -1 0 1 0\nGO 1000 1000\n", "READYOK" + kFallback, 0},
                    ScriptCase{"OverlongMessageDropped", NetworkSet::kEmptyFiles,
                               kOverlong + "\nGO 100 100\n", kFallback, 0},
                    ScriptCase{"MissingNetwork", NetworkSet::kNinthMissing, "ISREADY\nGO 100 100\n",
                               "not found Vaskor_cnn/9net.txt\n", 1},
                    ScriptCase{"NetworkIsAFifo", NetworkSet::kFirstIsFifo, "ISREADY\n",
                               "not found Vaskor_cnn/1net.txt\n", 1},
                    ScriptCase{"DiagnosticCannotForgeAReply", NetworkSet::kForgedReply, "ISREADY\n",
                               "read error x\\x00READYOK\\x00y?\nREADYOK", 0}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// An inner-product network on the first input value with `outputs` values.
std::string inner_product_network(int outputs) {
  std::string text = "[InnerProductLayer]\nin 1\nout " + std::to_string(outputs) + "\n";
  for (int o = 0; o < outputs; ++o) text += "0.5 ";
  text += "\n";
  for (int o = 0; o < outputs; ++o) text += std::to_string(o) + " ";
  return text + "\n";
}

TEST(PlayerNetworkCheckTest, RejectsNetworksWithFewerThanSevenValues) {
  struct Case {
    int outputs;
    bool accepted;
  };
  for (const Case c : {Case{3, false}, Case{6, false}, Case{7, true}}) {
    SCOPED_TRACE(c.outputs);
    PlayerDir dir(NetworkSet::kEmptyFiles);
    ASSERT_TRUE(dir.ok());
    dir.write_network(5, inner_product_network(c.outputs));
    const Session session = run_player(dir, "ISREADY\n");
    if (c.accepted) {
      EXPECT_EQ(session.output, "READYOK");
      EXPECT_EQ(session.exit_status, 0);
    } else {
      EXPECT_EQ(session.output.rfind("invalid network Vaskor_cnn/5net.txt", 0), 0u) << session.output;
      EXPECT_EQ(session.output.find('\n'), session.output.size() - 1) << "one line only";
      EXPECT_EQ(session.output.find("READYOK"), std::string::npos);
      EXPECT_EQ(session.exit_status, 1);
    }
  }
}

// A message split by `terminator`: every message in one write is handled.
class PlayerTerminatorTest : public testing::TestWithParam<std::string> {};

TEST_P(PlayerTerminatorTest, HandlesEveryMessageOfOneWrite) {
  PlayerDir dir(NetworkSet::kEmptyFiles);
  ASSERT_TRUE(dir.ok());
  const std::string& t = GetParam();
  const Session session =
      run_player(dir, "ISREADY" + t + position_message() + t + "SETSTATE 0 0 1 0" + t + "GO 200 300" + t);
  EXPECT_EQ(session.exit_status, 0);
  ASSERT_EQ(session.output.substr(0, 7), "READYOK");
  expect_searched_shot(session.output.substr(7));
}

INSTANTIATE_TEST_SUITE_P(Terminators, PlayerTerminatorTest, testing::Values("\0"s, "\n"s, "\r\n"s, "\r"s));

// The player as the server starts it, and with its candidates rated on threads.
class PlayerMatchTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PlayerMatchTest, RepliesToEachGoOfAMatch) {
  PlayerDir dir(NetworkSet::kGenerated);
  ASSERT_TRUE(dir.ok());
  ChildProcess player(PLAYER_EXE, GetParam(), dir.path());
  ASSERT_TRUE(player.write_input("ISREADY\0"s));
  EXPECT_EQ(player.read_output(7, kTimeoutMs), "READYOK");
  // A new game keeps the networks and the speed measured at ISREADY.
  ASSERT_TRUE(player.write_input("NEWGAME a b\0"s));
  // The second seat: its own time is GO's second token.
  const char* shots[] = {"SETSTATE 1 0 1 1", "SETSTATE 3 0 1 1", "SETSTATE 15 0 1 1"};
  for (const char* setstate : shots) {
    SCOPED_TRACE(setstate);
    ASSERT_TRUE(player.write_input(position_message() + '\0' + setstate + '\0' + "GO 0 200\0"s));
    // The reply comes in one write, so one read takes all of it.
    expect_searched_shot(player.read_chunk(kTimeoutMs));
  }
  player.close_input();
  EXPECT_EQ(player.read_all_output(kTimeoutMs), "");
  EXPECT_EQ(player.wait_exit(kTimeoutMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, PlayerMatchTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--threads", "3"}));

TEST(PlayerProcessTest, RefusesBadArgumentsWithUsage) {
  PlayerDir dir(NetworkSet::kEmptyFiles);
  ASSERT_TRUE(dir.ok());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--threads", "0"}, std::vector<std::string>{"--verbose"}}) {
    ChildProcess player(PLAYER_EXE, args, dir.path());
    player.close_input();
    EXPECT_EQ(player.read_all_output(kTimeoutMs), "");
    EXPECT_EQ(player.wait_exit(kTimeoutMs), 2) << args[0];
  }
}

TEST(PlayerProcessTest, JoinsMessageSplitOverTwoWrites) {
  PlayerDir dir(NetworkSet::kEmptyFiles);
  ASSERT_TRUE(dir.ok());
  ChildProcess player(PLAYER_EXE, {}, dir.path());
  ASSERT_TRUE(player.write_input("ISRE"));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(player.write_input("ADY\n"));
  EXPECT_EQ(player.read_output(7, kTimeoutMs), "READYOK");
  player.close_input();
  EXPECT_EQ(player.read_all_output(kTimeoutMs), "");
  EXPECT_EQ(player.wait_exit(kTimeoutMs), 0);
}

TEST(PlayerProcessTest, HandlesUnterminatedMessageWhileInputStaysOpen) {
  PlayerDir dir(NetworkSet::kEmptyFiles);
  ASSERT_TRUE(dir.ok());
  ChildProcess player(PLAYER_EXE, {}, dir.path());
  // One unterminated message per write, as some servers send them.
  ASSERT_TRUE(player.write_input("ISREADY"));
  EXPECT_EQ(player.read_output(7, kTimeoutMs), "READYOK");
  ASSERT_TRUE(player.write_input("SETSTATE 16 0 1 0"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(player.write_input("GO 100 100"));
  EXPECT_EQ(player.read_output(kFallback.size(), kTimeoutMs), kFallback);
  player.close_input();
  EXPECT_EQ(player.read_all_output(kTimeoutMs), "");
  EXPECT_EQ(player.wait_exit(kTimeoutMs), 0);
}

}  // namespace
