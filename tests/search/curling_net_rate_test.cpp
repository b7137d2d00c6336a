// Process tests of `curling-net rate` on a small hand-written network.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/search/run_process.h"

namespace {

const std::string kTool = CURLING_NET_PATH;

const char* kStoneAtTee = "2.375 4.88 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
const char* kNoStones = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

// Max-pools each input plane to one value, then an inner product that routes
// chosen planes to the seven outputs: o0 = v (plane 10), o1 = bias 0.25,
// o3 = spin (plane 14), o4 = any stone (plane 0), o5 = outer ring (plane 5),
// o6 = u (plane 6).
std::string write_network(int outputs) {
  // The process id and the output count keep test processes that run side by side, and the two
  // sizes used in one test, from overwriting each other's files.
  const std::string path = removed_at_exit(::testing::TempDir() + "rate_net_" + std::to_string(getpid()) +
                                           "_" + std::to_string(outputs) + ".txt");
  std::ofstream out(path);
  // The 128 x 64 kernel covers a whole plane, so each plane shrinks to its maximum and the inner
  // product sees 15 values.
  out << "[PoolingLayer] kind 0 planes 15 h 128 w 64 planes 15 h 1 w 1 kh 128 kw 64 stride 128 ph 0 pw 0\n";
  out << "[InnerProductLayer] in 15 out " << outputs << "\n";
  // An entry of -1 matches no plane and gives a row of zeros: output 1 is then its bias alone, and
  // output 2 is always 0.
  const int source[7] = {10, -1, -1, 14, 0, 5, 6};
  for (int o = 0; o < outputs; ++o) {
    for (int i = 0; i < 15; ++i) out << (source[o] == i ? "1 " : "0 ");
    out << "\n";
  }
  // The biases follow all the weight rows. With outputs set to 3 just the first three rows and
  // biases are written, which makes the network that the failure test needs.
  for (int o = 0; o < outputs; ++o) out << (o == 1 ? "0.25 " : "0 ");
  out << "\n";
  return path;
}

// Sixteen planes of 128 x 64, one more than the search writes, pooled to
// one value each.
std::string write_sixteen_plane_network() {
  const std::string path =
      removed_at_exit(::testing::TempDir() + "rate_net_" + std::to_string(getpid()) + "_16planes.txt");
  std::ofstream out(path);
  // The file is consistent in itself; what makes it unusable here is the sixteenth input plane.
  out << "[PoolingLayer] kind 0 planes 16 h 128 w 64 planes 16 h 1 w 1 kh 128 kw 64 stride 128 ph 0 pw 0\n";
  return path;
}

// Text after the last newline is dropped, so output without its final newline comes back one line
// short and fails the count of its caller.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    result.push_back(text.substr(start, end - start));
  return result;
}

// Nine significant digits tell any two floats apart, so equal text means the same value.
std::string g9(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The shot is kept as text because it goes to the command line as it stands, and outputs holds
// what the routed planes should then give.
struct RateCase {
  const char* stones;
  int shot_num;
  const char *u, *v, *spin;
  float outputs[7];
};

// In the first case u is 0.75, v is 0.25 and a stone is in play: -0.75 - 0.5 + 1 + 2 + 2.25 = 4,
// so the rating is 4 / 7. Shot 5 has the same outputs and gives -4 / 7.
TEST(RateCommand, PrintsTheSevenOutputsAndTheSignedRating) {
  const std::string net = write_network(7);
  const RateCase cases[] = {
      {kStoneAtTee, 4, "0.75", "0.25", "1", {0.25f, 0.25f, 0, 1, 1, 1, 0.75f}},
      {kStoneAtTee, 5, "0.75", "0.25", "1", {0.25f, 0.25f, 0, 1, 1, 1, 0.75f}},
      {kNoStones, 0, "0.125", "1", "0", {1, 0.25f, 0, 0, 0, 1, 0.125f}},
  };
  for (const RateCase& c : cases) {
    const ProcessResult r = run_process(kTool, {"rate", net, "--shot-num", std::to_string(c.shot_num),
                                                "--stones", c.stones, "--shot", c.u, c.v, c.spin});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), 8u) << r.out;
    const float* o = c.outputs;
    for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], g9(o[k])) << "output " << k;
    // The terms are added in a fixed order because float addition rounds at each step; another
    // grouping could change the last digits that g9 prints.
    const float s =
        ((((((0.0f - 3.0f * o[0]) - 2.0f * o[1]) - o[2]) + 0.0f * o[3]) + o[4]) + 2.0f * o[5] + 3.0f * o[6]) /
        7.0f;
    EXPECT_EQ(got[7], g9(c.shot_num % 2 == 0 ? s : -s));
  }
}

TEST(RateCommand, FailsClearlyOnBadInput) {
  const std::string net = write_network(7);
  const std::string short_net = write_network(3);
  const std::string wide_net = write_sixteen_plane_network();
  const std::string missing = ::testing::TempDir() + "no_such_net.txt";
  // The last three cases have valid arguments and fail on the network: a file that does not exist,
  // three outputs in place of seven, and sixteen input planes. Shot numbers end at 15, so 16 is
  // the first one refused.
  const std::vector<std::vector<std::string>> cases = {
      {"rate"},
      {"rate", "--shot-num", "0", "--stones", kNoStones, "--shot", "0.5", "0.5", "0"},
      {"rate", net, "--stones", kNoStones, "--shot", "0.5", "0.5", "0"},
      {"rate", net, "--shot-num", "16", "--stones", kNoStones, "--shot", "0.5", "0.5", "0"},
      {"rate", net, "--shot-num", "x", "--stones", kNoStones, "--shot", "0.5", "0.5", "0"},
      {"rate", net, "--shot-num", "0", "--stones", kNoStones, "--shot", "0.5", "2", "0"},
      {"rate", missing, "--shot-num", "0", "--stones", kNoStones, "--shot", "0.5", "0.5", "0"},
      {"rate", short_net, "--shot-num", "0", "--stones", kNoStones, "--shot", "0.5", "0.5", "0"},
      {"rate", wide_net, "--shot-num", "0", "--stones", kNoStones, "--shot", "0.5", "0.5", "0"},
  };
  expect_clean_failures(kTool, cases, "curling-net rate: ");
}

}  // namespace
