// curling-sim's request handling: the input is read as its lines are, with a
// small line limit, and each line answered. Every answer must be one JSON
// object of a documented form: an error, a score, or a whole shot result.
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/curling_sim/line_reader.h"
#include "tools/curling_sim/request.h"

namespace {

using nlohmann::json;

// Small enough that the fuzzer reaches it; the tool's own limit is 1 MB.
constexpr size_t kFuzzLineLimit = 4096;

bool is_pair_list(const json& stones) {
  if (!stones.is_array() || stones.size() != 16) return false;
  for (const json& pair : stones) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number()) return false;
  }
  return true;
}

void check_answer(const std::string& answer) {
  FUZZ_CHECK(answer.find('\n') == std::string::npos, "a line break in '%s'", answer.c_str());
  const json reply = json::parse(answer, nullptr, false);
  FUZZ_CHECK(reply.is_object(), "'%s' is no JSON object", answer.c_str());
  if (reply.contains("error")) {
    FUZZ_CHECK(reply.size() == 1 && reply["error"].is_string(), "'%s'", answer.c_str());
  } else if (reply.size() == 1) {
    FUZZ_CHECK(reply.contains("score") && reply["score"].is_number_integer(), "'%s'", answer.c_str());
  } else {
    FUZZ_CHECK(reply.size() == 5 && is_pair_list(reply["stones"]) && reply["foul"].is_boolean() &&
                   reply["steps"].is_number_integer() && reply["score"].is_number_integer() &&
                   reply["thrown"].is_object(),
               "'%s'", answer.c_str());
    const int score = reply["score"].get<int>();
    FUZZ_CHECK(score >= -8 && score <= 8, "score %d", score);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* simulator = new sim::Simulator;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  for (;;) {
    const sim::LineStatus status = sim::read_bounded_line(in, line, kFuzzLineLimit);
    if (status == sim::LineStatus::kEnd) break;
    FUZZ_CHECK(line.size() <= kFuzzLineLimit, "a line of %zu bytes kept", line.size());
    if (status == sim::LineStatus::kTooLong) continue;
    check_answer(sim::answer_line(line, *simulator));
  }
  return 0;
}
