#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace referee {

// What happens in a game, as the log, the pictures and the screen report it.
// Games and ends are counted from 1, shots from 0 (the stone's index);
// players are 1 and 2 by seat, and pairs indexed by seat.

struct ShotRecord {
  int game = 0;
  int end = 0;
  int shot = 0;
  int player = 0;
  sim::Shot asked;
  sim::Shot thrown;
  sim::Position before{};
  sim::Position after{};
  bool foul = false;
  long long ms = 0;       // from GO to the reply
  long long charged = 0;  // what the thrower was charged for it
  std::array<long long, 2> remaining{};
  std::vector<sim::Position> path;  // the stones during the shot, when asked for (GameSettings::path_ms)
};

// The running score of a game: per end, the points each seat made.
struct Scoreboard {
  std::array<std::string, 2> names;
  int ends = 0;                                // ends the game has
  std::vector<std::array<int, 2>> end_points;  // ends played so far

  std::array<int, 2> total() const;
};

struct EndRecord {
  int game = 0;
  int end = 0;
  int first = 0;  // the player (1 or 2) who threw stone 0
  sim::Position stones{};
  int score = 0;  // from player 1's side, as sent with SCORE
  Scoreboard board;
};

struct GameRecord {
  int game = 0;
  std::array<std::string, 2> names;
  std::array<int, 2> total{};
  std::string result;  // "1-0", "0-1" or "1/2-1/2"
  std::string reason;
};

// Receives the events of a game as they happen.
class GameObserver {
 public:
  virtual ~GameObserver() = default;
  virtual void on_shot(const ShotRecord&) {}
  virtual void on_end(const EndRecord&) {}
  virtual void on_game(const GameRecord&, const Scoreboard&) {}
};

}  // namespace referee
