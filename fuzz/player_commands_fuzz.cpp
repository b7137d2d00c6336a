// The player's command handling: the input is cut into messages as the
// player cuts them, and each is handled by a match driver whose sixteen
// networks are tiny, so that ISREADY and GO stay fast. Every reply must be
// nothing, READYOK for ISREADY, or a well-formed BESTSHOT inside the shot
// window for GO.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/command_loop.h"
#include "driver/match_driver.h"
#include "driver/message_framer.h"
#include "driver/time_budget.h"
#include "driver/token_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_file.h"

namespace {

// Candidates per spin above which a GO is skipped: the fuzzer is after the
// handling, not long searches.
constexpr int32_t kMaxFuzzSamples = 16;

// A convolution over one 8 x 8 corner of plane 0, ReLU, pooling, an inner
// product to seven values and softmax: every layer kind, a few hundred
// operations.
std::string tiny_network(int k) {
  std::string text = "[ConvolutionLayer] a 1 a 8 a 8 a 2 a 4 a 4 a 2 a 2 a 2 a 0 a 0\n";
  for (int i = 0; i < 8; ++i) text += std::to_string((i + k) % 5 - 2) + ".5 ";
  text += "0.1 -0.1\n[ReLULayer]\n[PoolingLayer] m 0 a 2 a 4 a 4 a 2 a 2 a 2 a 2 a 2 a 2 a 0 a 0\n";
  text += "[InnerProductLayer] a 8 a 7\n";
  for (int i = 0; i < 56; ++i) text += std::to_string((i * 7 + k) % 11 - 5) + " ";
  text += "\n0 0 0 0 0 0 0\n[SoftmaxLayer]\n";
  return text;
}

std::string write_network_set() {
  const ScratchFile dir_marker("player");
  const std::string dir = dir_marker.dir() + "/";
  for (int k = 0; k < kNumNetworks; ++k) std::ofstream(network_path(dir, k)) << tiny_network(k);
  return dir;
}

bool is_go(const std::string& message) {
  const auto word = token_at(message, 0);
  return word && same_command(*word, "GO");
}

// Whether the GO would search more than kMaxFuzzSamples candidates, worked
// out as the driver does before it searches.
bool go_too_long(const std::string& message, const MatchDriver& driver) {
  const GameState& state = driver.state();
  if (!driver.ready() || state.shot_num_ < 0 || state.shot_num_ >= kNumNetworks) return false;
  const int32_t token = time_token_for_sign(settled_side_sign(state, driver.side_sign()));
  const auto time = token_at(message, token);
  return time && samples_for_budget(to_int32(*time), state, driver.calibration()) > kMaxFuzzSamples;
}

void check_reply(const std::string& message, const std::string& reply) {
  if (reply.empty()) return;
  const auto word = token_at(message, 0);
  FUZZ_CHECK(word.has_value(), "a reply to an empty message");
  if (same_command(*word, "ISREADY")) {
    FUZZ_CHECK(reply == "READYOK", "ISREADY answered '%s'", reply.c_str());
    return;
  }
  FUZZ_CHECK(same_command(*word, "GO"), "'%s' answered '%s'", message.c_str(), reply.c_str());
  double vx = NAN, vy = NAN;
  int spin = -1, length = 0;
  FUZZ_CHECK(std::sscanf(reply.c_str(), "BESTSHOT %lf %lf %d%n", &vx, &vy, &spin, &length) == 3 &&
                 static_cast<size_t>(length) == reply.size(),
             "GO answered '%s'", reply.c_str());
  FUZZ_CHECK(vx >= -3.1 && vx <= 3.1 && vy >= -33.7 && vy <= -26.7 && (spin == 0 || spin == 1),
             "shot outside the window: '%s'", reply.c_str());
  const BestShot shot{static_cast<float>(vx), static_cast<float>(vy), static_cast<uint8_t>(spin)};
  FUZZ_CHECK(format_best_shot(shot) == reply, "'%s' is not in the \"%%f %%f %%d\" form", reply.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = write_network_set();
  MatchDriver driver(dir);

  MessageFramer framer;
  std::vector<std::string> messages;
  framer.feed(reinterpret_cast<const char*>(data), size, &messages);
  framer.finish(&messages);
  for (const std::string& message : messages) {
    if (is_go(message) && go_too_long(message, driver)) continue;
    check_reply(message, handle_message(message, driver));
  }
  return 0;
}
