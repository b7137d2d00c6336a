#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "referee/game.h"
#include "referee/sprt.h"

namespace referee {

struct Options {
  std::array<std::string, 2> commands;  // --p1, --p2, as typed
  std::array<std::string, 2> dirs;      // --p1-dir, --p2-dir; empty: the current directory
  std::array<std::string, 2> names;     // --names; empty: from the commands
  GameSettings game;
  std::array<std::optional<long long>, 2> program_time_ms;  // --p1-time, --p2-time: instead of --time
  int games = 1;
  int concurrency = 1;
  std::optional<SprtSettings> sprt;
  long long pause_ms = 100;
  std::string out_dir = "referee-out";
  bool html = false;  // OUT/report.html
  std::optional<uint32_t> seed;
};

enum class ParseStatus { kRun, kHelp, kError };

ParseStatus parse_options(int argc, char** argv, Options* options, std::string* error);
std::string usage_text();

// A name fit for NEWGAME: one token without spaces, of sensible length.
std::string clean_name(const std::string& name);

}  // namespace referee
