#pragma once

#include <array>
#include <chrono>
#include <random>
#include <string>

#include "referee/player_channel.h"
#include "referee/records.h"
#include "sim/simulator.h"

namespace referee {

struct GameSettings {
  int ends = 10;
  long long time_ms = 219000;  // per player per game, unless a program has a time of its own
  float sigma1 = 0.0725f;
  float sigma2 = 0.29f;
  int free_guard = 5;
  std::chrono::milliseconds ready_timeout{15000};
  // As the reference server charges time: the first `free_per_go` of every
  // reply cost nothing, and a reply is still on time `grace` after the
  // thrower's remaining time (plus the free part) has run out.
  std::chrono::milliseconds free_per_go{100};
  std::chrono::milliseconds grace{100};
  int path_ms = 0;  // above 0: each shot record carries the stones' path, a frame every path_ms
};

struct GameOutcome {
  GameRecord record;
  int winner = -1;           // seat 0 or 1; -1 for a draw
  int faulty = -1;           // the seat that lost by a fault, or -1
  int conceded = -1;         // the seat that conceded the game, or -1
  bool interrupted = false;  // a termination signal stopped the game
};

// The two seats of a game: player 1 and player 2.
struct GameSeats {
  std::array<PlayerChannel*, 2> channels{};
  std::array<std::string, 2> names;
  std::array<long long, 2> time_ms{};  // thinking time of each seat for the game
};

// Plays one game between the players in the two seats, as the reference
// server does: ISREADY to each, NEWGAME and GAMEINFO, then per shot
// POSITION and SETSTATE to both and GO to the thrower, SCORE after each end,
// GAMEOVER at the end. A player that fails loses the game at once; its
// process is stopped so that the next game starts it afresh. The throwing
// noise is drawn from `rng`.
GameOutcome play_game(int game, const GameSeats& seats, const GameSettings& settings, std::mt19937& rng,
                      sim::Simulator& simulator, GameObserver& observer);

}  // namespace referee
