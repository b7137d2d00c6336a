/*
 * Checks the two parts of a player's end of the text protocol. MessageStream cuts the bytes of
 * successive reads into messages; Session takes one message at a time, updates its state and may
 * return a reply. The session tests replace the strategy with a stub that records its requests and
 * gives a fixed answer.
 */
#include <gtest/gtest.h>

#include "players/protocol/baseline_session.h"
#include "players/protocol/message_stream.h"

namespace {

using namespace std::string_literals;

// The literals need the s suffix wherever they contain a NUL, since a plain literal would end at
// the first one.
struct StreamCase {
  std::vector<std::string> reads;
  std::vector<std::string> messages;
};

TEST(MessageStream, CutsMessagesAtNulCrOrLfAcrossReads) {
  // Empty and blank messages are skipped, so \r\n yields nothing extra, and text without a
  // terminator is held back. The limit is inclusive: kMaxMessage characters pass, two more and the
  // message is lost.
  const StreamCase cases[] = {
      {{"ISREADY\0"s}, {"ISREADY"}},
      {{"NEWGAME a b\0GAMEINFO 0 0\0"s}, {"NEWGAME a b", "GAMEINFO 0 0"}},
      {{"GO 10", "00 2000\0"s}, {"GO 1000 2000"}},
      {{"SCORE 1\r\nSCORE 2\n"}, {"SCORE 1", "SCORE 2"}},
      {{"\0\0  \0ISREADY"s, "\0"s}, {"ISREADY"}},
      {{"UNFINISHED"}, {}},
      // A message longer than the limit is dropped up to its terminator.
      {{"SCORE 1\0"s + std::string(baseline::MessageStream::kMaxMessage, 'x'), "yz\0ISREADY\0"s},
       {"SCORE 1", "ISREADY"}},
      {{std::string(baseline::MessageStream::kMaxMessage, 'x') + "\0GO 1 2\0"s},
       {std::string(baseline::MessageStream::kMaxMessage, 'x'), "GO 1 2"}},
  };
  for (const StreamCase& c : cases) {
    baseline::MessageStream stream;
    std::vector<std::string> got;
    // Draining after each feed checks that a message cut in two, such as GO 10 and 00 2000, is
    // carried over.
    for (const std::string& r : c.reads) {
      stream.feed(r.data(), r.size());
      std::string m;
      while (stream.next(&m)) got.push_back(m);
    }
    EXPECT_EQ(got, c.messages) << c.reads[0].substr(0, 40);
  }
}

class SessionTest : public ::testing::Test {
 protected:
  // The lambda uses seen, which is declared after session; this works because it first runs on a
  // GO, when both members exist.
  baseline::Session session{[this](const baseline::ShotRequest& r) {
    seen.push_back(r);
    return baseline::Reply{0.125f, -30.0f, 1};
  }};
  std::vector<baseline::ShotRequest> seen;
};

TEST_F(SessionTest, AnswersReadyAndGoAndNothingElse) {
  EXPECT_EQ(session.handle("ISREADY"), "READYOK");
  // A GO without its two times gets no reply, just like an unknown word.
  for (const char* silent : {"NEWGAME a b", "GAMEINFO 0 0", "SCORE 2", "GAMEOVER WIN", "WHATEVER", "GO"}) {
    EXPECT_FALSE(session.handle(silent).has_value()) << silent;
  }
  EXPECT_EQ(session.handle("GO 1000 2000"), "BESTSHOT 0.125000 -30.000000 1");
  EXPECT_EQ(session.handle("  go 1 2"), "BESTSHOT 0.125000 -30.000000 1");
}

TEST_F(SessionTest, ShotRequestCarriesStonesStateAndTheThrowersTime) {
  std::string position = "POSITION 2.375 4.88";
  for (int k = 1; k < 16; ++k) position += " 0 0";
  session.handle(position);
  // The numbers are shot, current end, last end and thrower. Thrower 1 is player 2, whose time is
  // the second in GO, hence 2000; thrower 0 gets 1000.
  session.handle("SETSTATE 3 1 10 1");
  session.handle("GO 1000 2000");
  session.handle("SETSTATE 4 1 10 0");
  session.handle("GO 1000 2000");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FLOAT_EQ(seen[0].stones[0][0], 2.375f);
  EXPECT_FLOAT_EQ(seen[0].stones[0][1], 4.88f);
  EXPECT_EQ(seen[0].shot_num, 3);
  EXPECT_EQ(seen[0].cur_end, 1);
  EXPECT_EQ(seen[0].last_end, 10);
  EXPECT_TRUE(seen[0].player2_throws);
  EXPECT_EQ(seen[0].own_time_ms, 2000);
  EXPECT_EQ(seen[1].own_time_ms, 1000);
}

TEST_F(SessionTest, MalformedMessagesChangeNothing) {
  // Sets values that differ from the defaults, so a partly applied bad message would show.
  session.handle("SETSTATE 5 2 10 1");
  std::string too_large = "POSITION 1e300 4.88", not_a_number = "POSITION nan 4.88";
  for (int k = 1; k < 16; ++k) too_large += " 0 0", not_a_number += " 0 0";
  // SETSTATE 1 2 x 0 must not store its valid leading numbers, and NEWGAMEX must not pass for
  // NEWGAME, which would reset the shot number. 1e300 does not fit a float.
  for (const std::string& bad :
       {"SETSTATE 1 2 x 0"s, "SETSTATE 1 2"s, "POSITION 1 2 3"s, "NEWGAMEX"s, too_large, not_a_number})
    session.handle(bad);
  EXPECT_EQ(session.state().stones[0][0], 0.0f);
  EXPECT_EQ(session.state().shot_num, 5);
  EXPECT_TRUE(session.state().player2_throws);
  EXPECT_FALSE(session.handle("GO 12 x").has_value());
  session.handle("NEWGAME a b");
  EXPECT_EQ(session.state().shot_num, 0);
}

}  // namespace
