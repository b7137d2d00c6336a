#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

#include "referee/records.h"

namespace referee {

// The three kinds of line of games.jsonl.
nlohmann::ordered_json shot_json(const ShotRecord& shot);
nlohmann::ordered_json end_json(const EndRecord& end);
nlohmann::ordered_json game_json(const GameRecord& game);

// Writes one JSON object per line and flushes it, so that the log of an
// interrupted series is readable up to its last event.
class JsonLog : public GameObserver {
 public:
  explicit JsonLog(std::ostream& out) : out_(out) {}
  void on_shot(const ShotRecord& shot) override { write(shot_json(shot)); }
  void on_end(const EndRecord& end) override { write(end_json(end)); }
  void on_game(const GameRecord& game, const Scoreboard&) override { write(game_json(game)); }

 private:
  void write(const nlohmann::ordered_json& line) { out_ << line.dump() << '\n' << std::flush; }
  std::ostream& out_;
};

}  // namespace referee
