// The baseline players' protocol: the input arrives in pieces of fuzzed
// sizes, is cut into messages and handled by a session. The cut must equal a
// plain split of the whole input; replies must be READYOK for ISREADY and a
// BESTSHOT for GO, and a strategy must only ever see finite stones. The
// heuristic's planning runs on every position a strategy is asked about.
#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_pieces.h"
#include "players/heuristic_strategy.h"
#include "players/protocol/baseline_session.h"
#include "players/protocol/message_stream.h"

namespace {

bool is_terminator(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// Terminated messages of at most kMaxMessage bytes that hold more than
// spaces; the unterminated rest waits for more bytes and is no message yet.
std::vector<std::string> reference_split(const std::string& bytes) {
  std::vector<std::string> messages;
  std::string current;
  for (char c : bytes) {
    if (!is_terminator(c)) {
      current += c;
      continue;
    }
    const bool blank = current.find_first_not_of(' ') == std::string::npos;
    if (!blank && current.size() <= baseline::MessageStream::kMaxMessage) messages.push_back(current);
    current.clear();
  }
  return messages;
}

baseline::Reply plan_and_reply(const baseline::ShotRequest& request) {
  sim::Position position{};
  for (int k = 0; k < 16; ++k) {
    FUZZ_CHECK(std::isfinite(request.stones[k][0]) && std::isfinite(request.stones[k][1]),
               "stone %d not finite", k);
    position[k] = sim::Stone{request.stones[k][0], request.stones[k][1]};
  }
  const int shot_num = request.shot_num & 15;
  (void)baseline::HeuristicStrategy::plan_for(position, shot_num);
  const int score = baseline::HeuristicStrategy::score_for_thrower(position, shot_num);
  FUZZ_CHECK(score >= -8 && score <= 8, "score %d", score);
  return baseline::Reply{0.5f, -30.0f, 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputPieces input = cut_into_pieces(data, size, 70000);
  baseline::MessageStream stream;
  baseline::Session session(plan_and_reply);
  std::vector<std::string> messages;
  for (const std::string& piece : input.pieces) {
    stream.feed(piece.data(), piece.size());
    for (std::string message; stream.next(&message);) {
      messages.push_back(message);
      const std::optional<std::string> reply = session.handle(message);
      if (!reply) continue;
      const std::vector<std::string> tokens = baseline::split_tokens(message);
      FUZZ_CHECK(!tokens.empty(), "a reply to an empty message");
      if (strcasecmp(tokens[0].c_str(), "ISREADY") == 0) {
        FUZZ_CHECK(*reply == "READYOK", "'%s'", reply->c_str());
      } else {
        FUZZ_CHECK(strcasecmp(tokens[0].c_str(), "GO") == 0, "'%s' answered", tokens[0].c_str());
        FUZZ_CHECK(*reply == "BESTSHOT 0.500000 -30.000000 1", "'%s'", reply->c_str());
      }
    }
  }
  const std::vector<std::string> expected = reference_split(input.bytes);
  FUZZ_CHECK(messages == expected, "%zu messages, the plain split gives %zu", messages.size(),
             expected.size());
  return 0;
}
