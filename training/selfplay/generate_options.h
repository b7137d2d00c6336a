#pragma once
// The command line of `curling-selfplay generate`.
#include <string>

#include "training/selfplay/generator.h"

namespace selfplay {

constexpr const char* kDefaultPolicy = "heuristic:0.75,random:0.25";

struct GenerateCommand {
  std::string out;
  GenerateOptions options;
};

// Parses the arguments after "generate"; on failure returns false with a
// message in `error`.
bool parse_generate_args(int argc, char** argv, GenerateCommand* command, std::string* error);

}  // namespace selfplay
