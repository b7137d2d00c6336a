#pragma once

#include <array>
#include <chrono>
#include <ostream>
#include <string>

#include "referee/game.h"
#include "referee/player_channel.h"
#include "referee/records.h"
#include "referee/report_text.h"

namespace referee {

struct SeriesSetup {
  std::array<PlayerProgram, 2> programs;  // A and B: A sits in seat 1 in odd games
  std::array<std::string, 2> names;
  GameSettings game;
  int games = 1;
  std::chrono::milliseconds pause{100};
  uint32_t seed = 0;
};

struct SeriesResult {
  SeriesTally tally;  // from A's side
  bool interrupted = false;
};

// Plays the games of a series with each program started once (and again
// only after a fault), seats alternating from game to game. Writes a
// progress line per game to `out` and hands every event to `observer`.
// The player processes are ended before it returns, also when interrupted.
SeriesResult run_series(const SeriesSetup& setup, std::ostream& out, GameObserver& observer);

}  // namespace referee
