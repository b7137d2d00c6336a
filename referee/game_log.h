#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "referee/records.h"

namespace referee {

// The three kinds of line of games.jsonl.
nlohmann::ordered_json shot_json(const ShotRecord& shot);
nlohmann::ordered_json end_json(const EndRecord& end);
nlohmann::ordered_json game_json(const GameRecord& game);

// Writes one JSON object per line. Event by event, each line flushed, so
// that the log of an interrupted series is readable up to its last event;
// or, with `whole_games` (games played side by side), a game's lines all at
// once when the game ends, so that the games do not interleave and an
// unfinished game leaves no line.
class JsonLog : public GameObserver {
 public:
  explicit JsonLog(std::ostream& out, bool whole_games = false) : out_(out), whole_games_(whole_games) {}
  void on_shot(const ShotRecord& shot) override { add(shot.game, shot_json(shot)); }
  void on_end(const EndRecord& end) override { add(end.game, end_json(end)); }
  void on_game(const GameRecord& game, const Scoreboard&) override;

 private:
  void add(int game, const nlohmann::ordered_json& line);

  std::ostream& out_;
  bool whole_games_;
  std::map<int, std::string> pending_;  // lines of the games still running
};

}  // namespace referee
