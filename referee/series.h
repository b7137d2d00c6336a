#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "referee/game.h"
#include "referee/player_channel.h"
#include "referee/records.h"
#include "referee/report_text.h"
#include "referee/sprt.h"

namespace referee {

struct SeriesSetup {
  std::array<PlayerProgram, 2> programs;  // A and B: A sits in seat 1 in odd games
  std::array<std::string, 2> names;
  std::array<long long, 2> time_ms{219000, 219000};  // thinking time of A and of B, whatever the seat
  GameSettings game;
  int games = 1;
  int concurrency = 1;  // games played side by side, each slot with its own pair of processes
  // Games 2k-1 and 2k form a pair; the series stops handing out games once
  // the test has decided (games already running are finished).
  std::optional<SprtSettings> sprt;
  std::chrono::milliseconds pause{100};
  uint32_t seed = 0;
};

struct SeriesResult {
  SeriesTally tally;  // from A's side
  SprtState sprt;     // with SeriesSetup::sprt: the test as it stood when decided, or at the end
  bool interrupted = false;
};

// The generator of game `game`'s throwing noise: it depends on the series
// seed and the game number alone, so that a game throws the same noise
// however many games run beside it.
std::mt19937 noise_generator(uint32_t seed, int game);

// Plays the games of a series, `concurrency` at a time. Each slot starts
// its pair of programs once (and again only after a fault) and plays games
// in turn; seats alternate by game number. Writes a progress line per game,
// in the order games finish, to `out`, and hands every event to `observer`
// (never two calls at once). The player processes are ended before it
// returns, also when interrupted.
SeriesResult run_series(const SeriesSetup& setup, std::ostream& out, GameObserver& observer);

}  // namespace referee
