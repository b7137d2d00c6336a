// Process tests of `curling-net planes`.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "search/input_planes.h"
#include "tests/search/run_process.h"

namespace {

const std::string kTool = CURLING_NET_PATH;

// Stones 0 and 3 in the house, the others out of play.
const char* kStones = "2.375 4.88 0 0 0 0 1.9 5.3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

// Compares the command's raw output with planes built in process by the search's own functions,
// float by float and without a tolerance.
TEST(PlanesCommand, WritesTheFifteenPlanesTheSearchBuilds) {
  const ProcessResult r = run_process(kTool, {"planes", "--stones", kStones, "--shot", "0.75", "0.25", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Fifteen planes of 128 x 64 floats at 4 bytes each come to 491520 bytes. The check also keeps
  // the byte loop below within the output.
  ASSERT_EQ(r.out.size(), size_t{kNumInputPlanes} * kPlaneFloats * 4);

  // These values must stay equal to the text in kStones. The ring planes come first, then the
  // position and shot planes go into the same buffer.
  float stones[kNumStones][2] = {};
  stones[0][0] = 2.375f, stones[0][1] = 4.88f;
  stones[3][0] = 1.9f, stones[3][1] = 5.3f;
  init_ring_planes();
  std::vector<float> expected(kNumInputPlanes * kPlaneFloats);
  build_position_planes(stones, expected.data());
  fill_shot_planes(0.75f, 0.25f, 1, expected.data());
  // Little-endian float32, plane after plane.
  for (size_t i = 0; i < expected.size(); ++i) {
    // Shifting the bytes into place gives the same value on a host of either byte order. The cast
    // to unsigned char stops a byte such as 0x80 from being sign-extended over the higher bits.
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= uint32_t{static_cast<unsigned char>(r.out[4 * i + b])} << (8 * b);
    float value;
    std::memcpy(&value, &bits, 4);
    ASSERT_EQ(value, expected[i]) << "float " << i;
  }
  EXPECT_TRUE(r.err.empty());
}

TEST(PlanesCommand, RejectsBadArgumentsWithAMessageAndNoOutput) {
  // The replacements cover the five characters of "2.375", and "nan  " is padded to five, so the
  // count stays at 32 numbers and the value itself must be refused. Adding " 7" makes 33 numbers.
  const std::vector<std::vector<std::string>> cases = {
      {"planes"},
      {"planes", "--shot", "0.5", "0.5", "1"},
      {"planes", "--stones", kStones},
      {"planes", "--stones", "1 2 3", "--shot", "0.5", "0.5", "1"},
      {"planes", "--stones", std::string(kStones) + " 7", "--shot", "0.5", "0.5", "1"},
      {"planes", "--stones", std::string(kStones).replace(0, 5, "2.3x5"), "--shot", "0.5", "0.5", "1"},
      {"planes", "--stones", std::string(kStones).replace(0, 5, "nan  "), "--shot", "0.5", "0.5", "1"},
      {"planes", "--stones", kStones, "--shot", "1.5", "0.5", "1"},
      {"planes", "--stones", kStones, "--shot", "0.5", "-0.1", "0"},
      {"planes", "--stones", kStones, "--shot", "0.5", "0.5", "2"},
      {"planes", "--stones", kStones, "--shot", "0.5", "0.5"},
      {"planes", "--stones", kStones, "--shot", "0.5", "0.5", "1", "--verbose"},
  };
  for (const auto& args : cases) {
    const ProcessResult r = run_process(kTool, args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_NE(r.status, 0) << line;
    // A crash also gives a nonzero status, so it is ruled out separately: the command has to
    // refuse the arguments and exit by itself.
    EXPECT_NE(r.status, -1) << line << " did not exit normally";
    EXPECT_TRUE(r.out.empty()) << line;
    EXPECT_NE(r.err.find("curling-net planes: "), std::string::npos) << line << ": " << r.err;
  }
}

}  // namespace
