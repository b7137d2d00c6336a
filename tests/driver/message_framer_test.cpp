/*
 * Feeds byte chunks to a MessageFramer and checks which messages come out. Each table row runs on
 * a new framer: its chunks go in one by one, finish() may follow, and the messages gathered over
 * those calls are compared in order. A separate test follows has_partial() through held, completed
 * and dropped bytes.
 */
#include "driver/message_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FramingCase {
  const char* name;
  // Rows with NULs use the s suffix, since a plain literal would end at its first NUL.
  std::vector<std::string> chunks;  // one feed() each
  bool finish;                      // finish() after the last chunk
  std::vector<std::string> expected;
};

using namespace std::string_literals;

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class MessageFramerTest : public testing::TestWithParam<FramingCase> {};

TEST_P(MessageFramerTest, CutsStreamIntoMessages) {
  const FramingCase& c = GetParam();
  MessageFramer framer;
  std::vector<std::string> messages;
  for (const std::string& chunk : c.chunks) framer.feed(chunk.data(), chunk.size(), &messages);
  if (c.finish) framer.finish(&messages);
  EXPECT_EQ(messages, c.expected);
}

// Exactly the longest message that is kept; one more byte, as in kLong + "y", makes the framer
// drop the whole message up to its terminator.
const std::string kLong(MessageFramer::kMaxMessageBytes, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFramerTest,
    testing::Values(FramingCase{"Nul", {"ISREADY\0"s}, false, {"ISREADY"}},
                    FramingCase{"BackToBackNul",
                                {"NEWGAME a b\0GAMEINFO 0 0\0"s},
                                false,
                                {"NEWGAME a b", "GAMEINFO 0 0"}},
                    FramingCase{"MixedTerminators", {"A\nB\r\nC\0D\r"s}, false, {"A", "B", "C", "D"}},
                    FramingCase{"EmptyMessagesSkipped", {"\0\0\r\n\nA\0\0"s}, false, {"A"}},
                    FramingCase{"SplitOverFeeds", {"ISRE", "ADY\0"s}, false, {"ISREADY"}},
                    FramingCase{"TailWaitsForRest", {"A\0GO 1"s}, false, {"A"}},
                    FramingCase{"FinishEndsTail", {"A\0GO 1"s}, true, {"A", "GO 1"}},
                    FramingCase{"FinishWithoutTail", {"A\0"s}, true, {"A"}},
                    FramingCase{"LongestKept", {kLong + "\0B\0"s}, false, {kLong, "B"}},
                    FramingCase{"OverlongDroppedWhole", {kLong, "y", "zz\nB\0"s}, false, {"B"}},
                    FramingCase{"OverlongTailDroppedAtFinish", {kLong + "y"}, true, {}},
                    FramingCase{"AfterDropNextIsKept", {kLong + "y", "\0A"s}, true, {"A"}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(MessageFramerStateTest, ReportsHeldBytes) {
  MessageFramer framer;
  std::vector<std::string> messages;
  EXPECT_FALSE(framer.has_partial());
  framer.feed("GO", 2, &messages);
  EXPECT_TRUE(framer.has_partial());
  framer.feed("\n", 1, &messages);
  EXPECT_FALSE(framer.has_partial());
  // A message being dropped still waits for its end.
  const std::string overlong = kLong + "y";
  // Nothing is added to messages here, nor by finish(), which only ends the drop.
  framer.feed(overlong.data(), overlong.size(), &messages);
  EXPECT_TRUE(framer.has_partial());
  framer.finish(&messages);
  EXPECT_FALSE(framer.has_partial());
  // GO alone came out, so the overlong message left no part behind.
  EXPECT_EQ(messages, std::vector<std::string>{"GO"});
}

}  // namespace
