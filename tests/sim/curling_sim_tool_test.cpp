/*
 * Tests the simulator's line protocol, in which one JSON request per line gets one JSON reply. The
 * CurlingSimLine tests call answer_line and read_bounded_line directly, and the CurlingSimProcess
 * tests run the built program with its input redirected from a file. A request with only stones is
 * answered with their score; one with a shot is simulated and reports the thrown shot, the final
 * stones, the foul flag and the score. Expected results come from calling the simulator itself
 * wherever exact numbers matter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "tools/curling_sim/line_reader.h"
#include "tools/curling_sim/request.h"

namespace sim {
namespace {

using nlohmann::json;

// A stone at [0,0] is one that is not in play; a request lists 16 pairs even when the sheet is
// empty.
const std::string kEmpty =
    "[[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0]]";
const std::string kOneOnTee =
    "[[2.375,4.88],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0]"
    "]";

TEST(CurlingSimLine, MalformedLinesGetAnError) {
  // Several cases sit at the edge of a type. 1e39 is a valid double but too large for a float, and
  // 4294967296 is one more than a 32-bit seed can hold. 18446744073709551615 would turn into -1 as
  // a signed 64-bit number and into 4294967295 if cut to 32 bits, so it must be refused before any
  // narrowing.
  const std::string cases[] = {
      "",
      "not json",
      "[1, 2]",
      "{}",
      R"({"stones": [[0, 0]]})",
      R"({"stones": 5})",
      R"({"stones": [[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0]]})",
      R"({"stones": [[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],["a",0]]})",
      R"({"stones": )" + kEmpty + R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}})",
      R"({"shot_num": 16, "stones": )" + kEmpty + R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}})",
      R"({"shot_num": -1, "stones": )" + kEmpty + R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}})",
      R"({"shot_num": 1.5, "stones": )" + kEmpty + R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}})",
      R"({"shot_num": 0, "stones": )" + kEmpty + R"(, "shot": {"vx": 0, "vy": -29, "spin": 2}})",
      R"({"shot_num": 0, "stones": )" + kEmpty + R"(, "shot": {"vx": 0, "spin": 0}})",
      R"({"shot_num": 0, "stones": )" + kEmpty + R"(, "shot": {"vx": "0", "vy": -29, "spin": 0}})",
      R"({"shot_num": 0, "stones": )" + kEmpty + R"(, "shot": [0, -29, 0]})",
      R"({"shot_num": 0, "stones": )" + kEmpty + R"(, "shot": {"vx": 1e39, "vy": -29, "spin": 0}})",
      R"({"shot_num": 0, "stones": )" + kEmpty +
          R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "noise": [0.1]})",
      R"({"shot_num": 0, "stones": )" + kEmpty +
          R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "noise": [-0.1, 0.1]})",
      // Deviations this large would throw a shot with a non-finite velocity.
      R"({"shot_num": 0, "stones": )" + kEmpty +
          R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "noise": [1e30, 1e30]})",
      R"({"shot_num": 0, "stones": )" + kEmpty +
          R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "noise": [0, 101]})",
      R"({"shot_num": 0, "stones": )" + kEmpty + R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "seed": -1})",
      R"({"shot_num": 0, "stones": )" + kEmpty +
          R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "seed": 4294967296})",
      R"({"shot_num": 0, "stones": )" + kEmpty +
          R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "seed": 18446744073709551615})",
      R"({"shot_num": 0, "stones": )" + kEmpty +
          R"(, "shot": {"vx": 0, "vy": -29, "spin": 0}, "free_guard": "5"})",
  };
  Simulator simulator;
  for (const std::string& line : cases) {
    const json reply = json::parse(answer_line(line, simulator));
    ASSERT_TRUE(reply.is_object()) << line;
    // The error must stand alone, with no partial result beside it.
    EXPECT_EQ(reply.size(), 1u) << line;
    EXPECT_TRUE(reply.contains("error")) << line;
  }
}

TEST(CurlingSimLine, ReportsTheShotWithRoundTrippingNumbers) {
  Simulator simulator;
  const std::string line =
      R"({"shot_num": 1, "stones": )" + kOneOnTee +
      R"(, "shot": {"vx": 0.7, "vy": -32, "spin": 1}, "noise": [0.0725, 0.29], "seed": 9})";
  const json reply = json::parse(answer_line(line, simulator));

  // Seeded like the request and passed through apply_noise with the same two deviations, so it
  // yields the very velocity the reply should report as thrown.
  std::mt19937 rng(9);
  const Shot thrown = apply_noise(Shot{0.7f, -32.0f, 1}, 0.0725f, 0.29f, rng);
  Position before{};
  before[0] = Stone{kTeeX, kTeeY};
  // Runs on the simulator that has just answered the request, so this also requires that one shot
  // leaves nothing behind that changes the next.
  const ShotResult expected = simulator.simulate(before, 1, thrown);

  EXPECT_EQ(reply["thrown"]["vx"].get<float>(), thrown.vx);
  EXPECT_EQ(reply["thrown"]["vy"].get<float>(), thrown.vy);
  EXPECT_EQ(reply["thrown"]["spin"].get<int>(), 1);
  EXPECT_EQ(reply["steps"].get<int>(), expected.steps);
  EXPECT_EQ(reply["foul"].get<bool>(), expected.foul);
  EXPECT_EQ(reply["score"].get<int>(), score(expected.after));
  ASSERT_EQ(reply["stones"].size(), 16u);
  for (int k = 0; k < kNumStones; ++k) {
    EXPECT_EQ(reply["stones"][k][0].get<float>(), expected.after[k].x) << k;
    EXPECT_EQ(reply["stones"][k][1].get<float>(), expected.after[k].y) << k;
  }
}

TEST(CurlingSimLine, DefaultsAreNoNoiseAndTheFiveStoneGuardRule) {
  Simulator simulator;
  // A single stone stands in front of the house, where the guard rule protects it. The same shot,
  // number 2, is a foul under the default of 5 but not with free_guard 2, so the rule covers shot
  // numbers below the limit.
  const std::string stones =
      "[[2.375,8.0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0]"
      "]";
  const std::string shot = R"("shot": {"vx": -0.6, "vy": -32, "spin": 0})";
  const json foul =
      json::parse(answer_line(R"({"shot_num": 2, "stones": )" + stones + ", " + shot + "}", simulator));
  const json late = json::parse(
      answer_line(R"({"shot_num": 2, "free_guard": 2, "stones": )" + stones + ", " + shot + "}", simulator));
  EXPECT_TRUE(foul["foul"].get<bool>());
  EXPECT_EQ(foul["thrown"]["vx"].get<float>(), -0.6f);
  EXPECT_FALSE(late["foul"].get<bool>());
}

std::vector<json> run_curling_sim(const std::string& input) {
  // One file per test: CTest runs the tests of this program side by side.
  const std::string path = testing::TempDir() + "curling_sim_input_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  // The temporary stream is closed at the end of this statement, so the input is completely on
  // disk before the program starts reading it.
  std::ofstream(path) << input;
  FILE* out = popen(("'" CURLING_SIM_PATH "' < '" + path + "'").c_str(), "r");
  EXPECT_NE(out, nullptr);
  std::vector<json> lines;
  if (out == nullptr) return lines;
  std::string line;
  // c is an int because EOF must stay distinct from each possible byte value.
  for (int c; (c = std::fgetc(out)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(json::parse(line));
    line.clear();
  }
  // pclose waits for the program and returns its status; it must be 0 even if some of the lines
  // were answered with an error.
  EXPECT_EQ(pclose(out), 0);
  EXPECT_TRUE(line.empty()) << "unterminated output line";
  return lines;
}

TEST(CurlingSimProcess, AnswersEachLineAndGoesOnAfterAnError) {
  const std::string shot =
      R"({"shot_num": 0, "stones": )" + kEmpty + R"(, "shot": {"vx": 0, "vy": -29.5, "spin": 1}})";
  // Four lines: a shot, a position to score, broken JSON, and the first shot again with a Windows
  // line ending.
  const std::vector<json> replies =
      run_curling_sim(shot + "\n" + R"({"stones": )" + kOneOnTee + "}\n" + "{broken\n" + shot + "\r\n");
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_NEAR(replies[0]["stones"][0][0].get<float>(), 1.13f, 0.02f);
  EXPECT_EQ(replies[0]["score"].get<int>(), -1);
  EXPECT_EQ(replies[1], json({{"score", -1}}));
  EXPECT_TRUE(replies[2].contains("error"));
  // Equal replies show that neither the carriage return nor the error in between has any effect on
  // the shot.
  EXPECT_EQ(replies[3], replies[0]);
}

TEST(CurlingSimProcess, RefusesAHugeLineAndGoesOn) {
  const std::string score_only = R"({"stones": )" + kOneOnTee + "}";
  // The first line has 10485760 brackets, ten times the limit, yet gets a single reply, so its
  // remainder is skipped and not taken for further lines. The last line is exactly at the limit:
  // it passes the reader and fails only as JSON, which is why its error differs.
  const std::vector<json> replies = run_curling_sim(std::string(10 << 20, '[') + "\n" + score_only + "\n" +
                                                    std::string(kMaxLineBytes, ' ') + "\n");
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], json({{"error", "a line is longer than 1048576 bytes"}}));
  EXPECT_EQ(replies[1], json({{"score", -1}}));
  EXPECT_EQ(replies[2], json({{"error", "not valid JSON"}})) << "a line of exactly the limit is read";
}

TEST(CurlingSimLine, BoundedReaderSplitsLinesAndSkipsLongOnes) {
  // With a limit of 5, "12345" just fits and the nine digits after it are too long. The final "xy"
  // has no newline but still counts as a line, and the end is reported only by the call after it.
  std::istringstream in("abc\n\n12345\n123456789\nxy");
  const std::pair<LineStatus, std::string> expected[] = {
      {LineStatus::kLine, "abc"}, {LineStatus::kLine, ""},   {LineStatus::kLine, "12345"},
      {LineStatus::kTooLong, ""}, {LineStatus::kLine, "xy"}, {LineStatus::kEnd, ""}};
  // Starts with old text to show that the reader replaces the caller's string; it must also be
  // empty after a line that is too long and at the end.
  std::string line = "stale";
  for (const auto& [status, text] : expected) {
    EXPECT_EQ(read_bounded_line(in, line, 5), status) << text;
    EXPECT_EQ(line, text);
  }
}

}  // namespace
}  // namespace sim
