#pragma once
// The command line of curling-eval.
#include <cstdint>
#include <string>
#include <vector>

#include "training/eval/eval_shots.h"

namespace eval {

struct EvalOptions {
  std::string data;    // self-play record file
  std::string nets;    // network set: DIR/1net.txt .. DIR/16net.txt
  std::string versus;  // a second set whose search is compared with the first's, or empty
  int shot_num = -1;
  int positions = 0;  // 0: every record of the shot
  std::vector<int> samples = {150};
  int draws = 8;
  uint64_t seed = 1;
  int threads = 1;
  int ceiling_throws = 0;                  // 0: no ceiling chooser
  int ceiling_samples = 0;                 // 0: the first of `samples`
  std::string continuation = "heuristic";  // or a network set's directory
  bool heuristic_opponent = false;         // the other side continues with the heuristic
  double hammer_worth = 0.0;               // > 0: also the figures at the match's worth
  std::string detail;                      // file for every position's choices, or empty
  ThrowRules rules;
};

enum class ParseStatus { kRun, kHelp, kError };

struct ParseResult {
  ParseStatus status;
  std::string error;  // for kError
};

// `default_threads` stands in when --threads is not given.
ParseResult parse_eval_options(int argc, const char* const* argv, int default_threads, EvalOptions* options);

extern const char kEvalUsage[];

}  // namespace eval
