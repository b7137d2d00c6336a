// The commands that need no networks: what each stores and replies.
#include "driver/command_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

namespace {

// -30.2 has no exact float; the nearest one is about -30.2000008, which prints as -30.200001 with
// six decimals.
const std::string kFallback = "BESTSHOT 0.000000 -30.200001 1";

// A match state with every field set, so that any change shows.
GameState filled_state() {
  GameState state;
  state.shot_num_ = 7;
  // Inside the ten ends, so SCORE writes to score_[4], which holds 14 before the message.
  state.cur_end_ = 4;
  state.last_end_ = 8;
  for (int i = 0; i < 10; ++i) state.score_[i] = 10 + i;
  state.second_to_move_ = true;
  for (int k = 0; k < 16; ++k) {
    // No coordinate is 0: stone 0 lies at (1, 2) and stone 15 at (16, 17), so a value cleared to 0
    // shows.
    state.stones_[k][0] = 1.0f + k;
    state.stones_[k][1] = 2.0f + k;
  }
  return state;
}

// Goes field by field, because a memcmp() of the whole struct would also compare any padding.
// stones_ is compared by its bits, so 0.0f and -0.0f count as different.
bool same_state(const GameState& a, const GameState& b) {
  return a.shot_num_ == b.shot_num_ && a.cur_end_ == b.cur_end_ && a.last_end_ == b.last_end_ &&
         std::memcmp(a.score_, b.score_, sizeof a.score_) == 0 && a.second_to_move_ == b.second_to_move_ &&
         std::memcmp(a.stones_, b.stones_, sizeof a.stones_) == 0;
}

struct CommandCase {
  const char* message;
  void (*change)(GameState&);  // what the message does to filled_state()
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << testing::PrintToString(c.message); }

class CommandTest : public testing::TestWithParam<CommandCase> {};

// Applies the case's change to a second copy of filled_state(), so the comparison catches a field
// that the message should have left alone as well as one it should have set.
TEST_P(CommandTest, StoresArgumentsInOrderAndRepliesNothing) {
  const CommandCase& c = GetParam();
  MatchDriver driver;
  driver.state() = filled_state();
  GameState expected = filled_state();
  c.change(expected);
  EXPECT_EQ(handle_message(c.message, driver), "");
  EXPECT_TRUE(same_state(driver.state(), expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTest,
    testing::Values(CommandCase{"SETSTATE 0 0 10 1 7",
                                [](GameState& s) {
                                  s.shot_num_ = 0, s.cur_end_ = 0, s.last_end_ = 10, s.second_to_move_ = true;
                                }},
                    CommandCase{"setstate 3 0", [](GameState& s) { s.shot_num_ = 3, s.cur_end_ = 0; }},
                    CommandCase{"SETSTATE 4 1 10",
                                [](GameState& s) { s.shot_num_ = 4, s.cur_end_ = 1, s.last_end_ = 10; }},
                    // Token 4 present and empty: converts to 0, so not second to move.
                    CommandCase{"SETSTATE 4 1 10 ",
                                [](GameState& s) {
                                  s.shot_num_ = 4, s.cur_end_ = 1, s.last_end_ = 10,
                                  s.second_to_move_ = false;
                                }},
                    CommandCase{"SETSTATE 1 2 3 2",
                                [](GameState& s) {
                                  // A 2 in token 4 does not count as true: it clears the flag that
                                  // filled_state() set.
                                  s.shot_num_ = 1, s.cur_end_ = 2, s.last_end_ = 3, s.second_to_move_ = false;
                                }},
                    CommandCase{"SETSTATE x 99999999999 -99999999999 1",
                                [](GameState& s) {
                                  // Text that is no number converts to 0, and values beyond int32
                                  // clamp to its limits. The lowest is written as -2147483647 - 1
                                  // because 2147483648 does not fit an int before the minus
                                  // applies.
                                  s.shot_num_ = 0, s.cur_end_ = 2147483647, s.last_end_ = -2147483647 - 1,
                                  s.second_to_move_ = true;
                                }},
                    CommandCase{"POSITION 0.5 1.5 2.5 3.5 4.5",
                                [](GameState& s) {
                                  // Five numbers fill two stones and the first half of a third;
                                  // stones_[2][1] and the stones after it keep their values.
                                  s.stones_[0][0] = 0.5f, s.stones_[0][1] = 1.5f, s.stones_[1][0] = 2.5f,
                                  s.stones_[1][1] = 3.5f, s.stones_[2][0] = 4.5f;
                                }},
                    CommandCase{"SCORE -2", [](GameState& s) { s.score_[4] = -2; }},
                    CommandCase{"SCORE", [](GameState&) {}}, CommandCase{"GAMEINFO 0 0", [](GameState&) {}},
                    CommandCase{"SETSTATE\t1 2 3 4", [](GameState&) {}}, CommandCase{"", [](GameState&) {}},
                    CommandCase{"    ", [](GameState&) {}}, CommandCase{"NEWGAMES", [](GameState&) {}},
                    CommandCase{"  newGame player1 player2", [](GameState& s) { s = GameState{}; }}));

TEST(CommandTest, PositionFillsAllSixteenStones) {
  MatchDriver driver;
  std::string message = "POSITION";
  // Number i is sent as i.25, so stone 3 gets 6.25 and 7.25. Quarters are exact in float here,
  // which lets the checks use plain equality.
  for (int i = 0; i < 32; ++i) message += " " + std::to_string(i) + ".25";
  message += " 99";  // beyond the stones: ignored
  EXPECT_EQ(handle_message(message, driver), "");
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(driver.state().stones_[k][0], 2 * k + 0.25f);
    EXPECT_EQ(driver.state().stones_[k][1], 2 * k + 1.25f);
  }
}

TEST(CommandTest, ScoreOutsideTheTenEndsChangesNothing) {
  for (int32_t end : {-1, 10, 2147483647}) {
    MatchDriver driver;
    driver.state() = filled_state();
    driver.state().cur_end_ = end;
    GameState expected = driver.state();
    handle_message("SCORE 3", driver);
    EXPECT_TRUE(same_state(driver.state(), expected)) << end;
  }
}

// The sign is kept in the driver beside the state, not in it: NEWGAME returns the state to
// GameState{} yet leaves the -1 that the first GO settled.
TEST(CommandTest, SideSignSurvivesNewGameAndLaterEnds) {
  MatchDriver driver;
  handle_message("SETSTATE 1 0 10 1", driver);
  handle_message("GO 100", driver);  // time token 2 absent: no reply, sign settled
  ASSERT_EQ(driver.side_sign(), -1);
  handle_message("NEWGAME", driver);
  EXPECT_EQ(driver.side_sign(), -1);
  EXPECT_TRUE(same_state(driver.state(), GameState{}));
  // Later ends keep reading token 2, whatever second_to_move_ says.
  handle_message("SETSTATE 0 3 10 0", driver);
  // With the sign at -1 a single time gets no reply, although the flag is now 0; the next call
  // supplies token 2.
  EXPECT_EQ(handle_message("GO 1000", driver), "");
  EXPECT_EQ(handle_message("GO 1000 1000", driver), kFallback);
  EXPECT_EQ(driver.side_sign(), -1);
}

TEST(GoCommandTest, ReadsOwnTimeTokenAndAnswersFallbackWithoutNetworks) {
  struct Case {
    const char* setstate;
    const char* go;
    const char* reply;
  };
  // A tab does not separate tokens, so the row with GO\t1000 gets no reply although both times are
  // there; a trailing space changes nothing.
  const Case cases[] = {
      {"SETSTATE 0 0 10 0", "GO 1000 1000", kFallback.c_str()},
      {"SETSTATE 0 0 10 0", "go 1000", kFallback.c_str()},  // own time is token 1
      {"SETSTATE 1 0 10 1", "GO 1000", ""},                 // own time is token 2: absent
      {"SETSTATE 1 0 10 1", "GO 1000 1000", kFallback.c_str()},
      {"SETSTATE 0 0 10 0", "GO", ""},
      {"SETSTATE 0 0 10 0", "GO\t1000 1000", ""},
      {"SETSTATE 0 0 10 0", "GO 1000 1000 ", kFallback.c_str()},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh driver, because a sign settled by one GO would decide which token the
    // next row reads.
    MatchDriver driver;
    handle_message(c.setstate, driver);
    EXPECT_EQ(handle_message(c.go, driver), c.reply) << c.setstate << " / " << c.go;
  }
}

// Shot 5 of end 3 does not settle the sign, so it stays 0, and GO then reads token 2 even with the
// flag at 0.
TEST(GoCommandTest, UnsettledSignReadsSecondToken) {
  MatchDriver driver;
  handle_message("SETSTATE 5 3 10 0", driver);
  EXPECT_EQ(handle_message("GO 1000", driver), "");
  EXPECT_EQ(driver.side_sign(), 0);
}

TEST(FormatBestShotTest, PrintsSixDecimalsAndSpin) {
  struct Case {
    BestShot shot;
    const char* text;
  };
  const Case cases[] = {{{0.125f, -30.0f, 1}, "BESTSHOT 0.125000 -30.000000 1"},
                        {{0.0f, -30.2000008f, 1}, "BESTSHOT 0.000000 -30.200001 1"},
                        {{-3.0999999f, -33.7000008f, 0}, "BESTSHOT -3.100000 -33.700001 0"}};
  for (const Case& c : cases) EXPECT_EQ(format_best_shot(c.shot), c.text);
}

// Reads the flags first, since F_SETFL replaces the whole set and would drop the others.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes to a non-blocking pipe until it is full; returns what it wrote.
std::string fill_pipe(int fd) {
  // A pipe's default capacity on Linux is a multiple of 4096, so whole chunks leave no gap that
  // the 30-byte reply could slip into.
  const std::string chunk(4096, 'f');
  std::string written;
  for (ssize_t n; (n = write(fd, chunk.data(), chunk.size())) > 0;) written.append(chunk, 0, n);
  return written;
}

std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

struct PipeCase {
  const char* name;
  bool nonblocking_input;
  bool full_output;  // non-blocking, and full when the reply is due
};
void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class CommandLoopPipeTest : public testing::TestWithParam<PipeCase> {};

// A server may hand over its pipes in non-blocking mode: an empty input is
// then not its end, and a full output no reason to drop the reply.
TEST_P(CommandLoopPipeTest, WaitsForInputAndForRoomToReply) {
  const PipeCase& c = GetParam();
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  if (c.nonblocking_input) set_nonblocking(in[0]);
  std::string filler;
  if (c.full_output) {
    set_nonblocking(out[1]);
    filler = fill_pipe(out[1]);
  }
  std::string output;
  // The server's side runs on a second thread, since run_command_loop() holds this one until its
  // input ends. The main thread reads output only after join().
  std::thread server([&] {
    // The pauses let the loop meet its input empty and its output full.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Six characters and one NUL; the literal's own final NUL is not sent. Both times are 1, so
    // the reply does not depend on which token is read.
    EXPECT_EQ(write(in[1], "GO 1 1\0", 7), 7);
    // This end of input is what lets run_command_loop() return 0.
    close(in[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    output = read_to_end(out[0]);
  });
  MatchDriver driver;
  EXPECT_EQ(run_command_loop(in[0], out[1], driver), 0);
  // Must come before join(): read_to_end() in the thread waits until this last write end is
  // closed.
  close(out[1]);
  server.join();
  close(in[0]);
  close(out[0]);
  // The filler first, untouched, then the reply.
  EXPECT_EQ(output.compare(0, filler.size(), filler), 0);
  // min() keeps substr() from throwing when output is shorter than the filler; the check then
  // fails on an empty string.
  EXPECT_EQ(output.substr(std::min(filler.size(), output.size())), kFallback);
}

INSTANTIATE_TEST_SUITE_P(Modes, CommandLoopPipeTest,
                         testing::Values(PipeCase{"Blocking", false, false},
                                         PipeCase{"NonBlockingInput", true, false},
                                         PipeCase{"FullNonBlockingOutput", false, true}),
                         [](const testing::TestParamInfo<PipeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
