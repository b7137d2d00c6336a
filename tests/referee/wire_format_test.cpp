/*
 * Checks the text messages of the referee's protocol in both directions and the numbers it logs.
 * Outgoing checks compare the float and position text with fixed strings. Incoming text is judged
 * in two separate steps: reply_progress decides from the bytes so far whether a reply is open,
 * terminated or too long, and parse_reply then classifies a finished one as a shot, a concession
 * or invalid. The tests share no state and need no set order.
 */
#include "referee/wire_format.h"

#include <gtest/gtest.h>

namespace {

using referee::ReplyStatus;

// Six significant digits with trailing zeros dropped, as a default-formatted stream gives:
// 3.1415926f becomes 3.14159, and 123456789.0f turns to exponent form.
TEST(WireFormat, FloatsPrintAsAStreamPrintsThem) {
  const std::pair<float, const char*> cases[] = {
      {2.375f, "2.375"},       {0.0f, "0"},
      {4.88f, "4.88"},         {1.23457e-05f, "1.23457e-05"},
      {-0.5f, "-0.5"},         {123456789.0f, "1.23457e+08"},
      {3.1415926f, "3.14159"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(referee::stream_float(value), text);
}

// Only stones 0 and 15 are set, so a swapped coordinate, a skipped stone or a wrong order would
// show. The fourteen zeroed stones between them must still be printed, as " 0 0" each.
TEST(WireFormat, PositionListsAllSixteenStones) {
  sim::Position p{};
  p[0] = {2.375f, 4.88f};
  p[15] = {1.5f, 1e-5f};
  std::string expected = "POSITION 2.375 4.88";
  for (int k = 1; k < 15; ++k) expected += " 0 0";
  expected += " 1.5 1e-05";
  EXPECT_EQ(referee::position_message(p), expected);
}

struct ReplyCase {
  std::string text;
  ReplyStatus status;
};

// Replies as they stand once complete; how they arrived does not matter.
TEST(WireFormat, CompleteRepliesAreShotsConcessionsOrInvalid) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded NUL; a plain literal would be cut there. Text
  // after the NUL is ignored, while an extra word before it makes the reply invalid. Hexadecimal,
  // nan, inf and 1e99, which is beyond a float, are refused although strtod would read them.
  const ReplyCase cases[] = {
      {"BESTSHOT 0.125000 -30.000000 1", ReplyStatus::kBestShot},
      {"BESTSHOT 0.1 -30 0\0"s, ReplyStatus::kBestShot},
      {"  BESTSHOT  0.1  -30  1\r\n", ReplyStatus::kBestShot},
      {"BESTSHOT 0.1 -30 1\0garbage after the end"s, ReplyStatus::kBestShot},
      {"BESTSHOT +.5 -3e1 1", ReplyStatus::kBestShot},
      {"BESTSHOT 5. -30E+0 0", ReplyStatus::kBestShot},
      {"CONCEDE", ReplyStatus::kConcede},
      {"CONCEDE\n", ReplyStatus::kConcede},
      {"CONCEDE now", ReplyStatus::kInvalid},
      {"concede", ReplyStatus::kInvalid},
      {"", ReplyStatus::kInvalid},
      {"BEST", ReplyStatus::kInvalid},
      {"BESTSHOT", ReplyStatus::kInvalid},
      {"BESTSHOT 0.1 -3", ReplyStatus::kInvalid},
      {"BESTSHOT 0.1 -30 ", ReplyStatus::kInvalid},
      {"BESTSHOT 0.1 -30\n", ReplyStatus::kInvalid},
      {"BESTSHOT 0.1 -30 2", ReplyStatus::kInvalid},
      {"BESTSHOT 0.1 -30 1 7", ReplyStatus::kInvalid},
      {"BESTSHOT nan -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT inf -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT 0x0p0 -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT 0x1 -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT 0.1 1e99 1", ReplyStatus::kInvalid},
      {"BESTSHOT . -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT 1e -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT --1 -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT 0.1x -30 1", ReplyStatus::kInvalid},
      {"BESTSHOT\t0.1 -30 1", ReplyStatus::kInvalid},
      {"bestshot 0.1 -30 1", ReplyStatus::kInvalid},
      {"BESTSHOTS", ReplyStatus::kInvalid},
      {"HELLO", ReplyStatus::kInvalid},
      {"\n", ReplyStatus::kInvalid},
  };
  for (const ReplyCase& c : cases) {
    EXPECT_EQ(referee::parse_reply(c.text).status, c.status) << '"' << c.text << '"';
  }
  referee::ParsedReply r = referee::parse_reply("BESTSHOT -0.5 -29.75 1");
  EXPECT_FLOAT_EQ(r.shot.vx, -0.5f);
  EXPECT_FLOAT_EQ(r.shot.vy, -29.75f);
  EXPECT_EQ(r.shot.spin, 1);
}

// A reply stays open until its terminator, and more than 1024 bytes (its
// terminator included) is too long, valid or not.
TEST(WireFormat, ReplyIsCompleteAtItsTerminatorAndLimitedInLength) {
  using namespace std::string_literals;
  using referee::ReplyProgress;
  std::string valid = "BESTSHOT 0.1 -30 1"s + '\0';
  // Runs through every proper prefix, from the empty string to the whole shot without its NUL.
  // Even text that would already parse stays open, since more digits could follow.
  for (size_t n = 0; n < valid.size(); ++n) {
    EXPECT_EQ(referee::reply_progress(valid.substr(0, n)), ReplyProgress::kOpen) << n;
  }
  EXPECT_EQ(referee::reply_progress(valid), ReplyProgress::kTerminated);
  // The shot is 18 bytes, so 1005 spaces make 1023. One newline brings it to 1024, which is still
  // accepted; a space and a newline make 1025, too long although terminated, and two spaces pass
  // the limit without any terminator.
  std::string padded = "BESTSHOT 0.1 -30 1" + std::string(1005, ' ');  // 1023 bytes
  EXPECT_EQ(referee::parse_reply(padded).status, ReplyStatus::kBestShot);
  EXPECT_EQ(referee::reply_progress(padded + '\n'), ReplyProgress::kTerminated);
  EXPECT_EQ(referee::reply_progress(padded + " \n"), ReplyProgress::kTooLong);
  EXPECT_EQ(referee::reply_progress(padded + "  "), ReplyProgress::kTooLong);
}

TEST(WireFormat, ReadyNeedsReadyokAsTheFirstWordOfAMessage) {
  using namespace std::string_literals;
  // A newline or a NUL starts a new message, so READYOK counts after either one. It must also be a
  // whole word, which rules out READYOKAY.
  EXPECT_TRUE(referee::has_readyok("READYOK"));
  EXPECT_TRUE(referee::has_readyok("loading\nREADYOK"));
  EXPECT_TRUE(referee::has_readyok("\0READYOK extra"s));
  EXPECT_FALSE(referee::has_readyok("READY"));
  EXPECT_FALSE(referee::has_readyok("READYOKAY"));
  EXPECT_FALSE(referee::has_readyok("not READYOK"));
}

TEST(WireFormat, LoggedNumbersReadBackAsTheSameFloat) {
  // The list includes the smallest normal float and the largest finite one, so the ends of the
  // range must survive the trip too.
  for (float f : {4.88f, 2.375f, 0.1f, -33.7f, 1.17549435e-38f, 3.40282347e+38f, 0.0f}) {
    EXPECT_EQ(static_cast<float>(referee::shortest_double(f)), f);
  }
  // Widening 4.88f directly gives a double slightly off 4.88. Equality here means the result is
  // the double nearest to the short decimal, which is what keeps a log readable.
  EXPECT_EQ(referee::shortest_double(4.88f), 4.88);
}

}  // namespace
