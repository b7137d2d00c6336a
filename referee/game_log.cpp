/*
 * Turns the records of shots, ends and games into ordered JSON objects and writes them to a
 * stream, one per line. The event handlers all pass through JsonLog::add, which either writes a
 * line at once or collects it under its game number. When lines are collected, on_game has to be
 * the last event of its game, because it writes the collected text out and drops the entry.
 */
#include "referee/game_log.h"

#include "referee/wire_format.h"

namespace referee {

namespace {

// No stone is skipped, so a pair's place in the array is the stone's index, in play or not.
nlohmann::ordered_json stones_json(const sim::Position& position) {
  nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
  for (const sim::Stone& s : position) pairs.push_back({shortest_double(s.x), shortest_double(s.y)});
  return pairs;
}

nlohmann::ordered_json shot_value(const sim::Shot& shot) {
  return {{"vx", shortest_double(shot.vx)}, {"vy", shortest_double(shot.vy)}, {"spin", shot.spin}};
}

}  // namespace

nlohmann::ordered_json shot_json(const ShotRecord& shot) {
  return {{"type", "shot"},
          {"game", shot.game},
          {"end", shot.end},
          {"shot", shot.shot},
          {"player", shot.player},
          {"asked", shot_value(shot.asked)},
          {"thrown", shot_value(shot.thrown)},
          {"before", stones_json(shot.before)},
          {"after", stones_json(shot.after)},
          {"foul", shot.foul},
          {"ms", shot.ms},
          {"charged", shot.charged},
          {"remaining", {shot.remaining[0], shot.remaining[1]}}};
}

nlohmann::ordered_json end_json(const EndRecord& end) {
  return {{"type", "end"},
          {"game", end.game},
          {"end", end.end},
          {"first", end.first},
          {"stones", stones_json(end.stones)},
          {"score", end.score}};
}

nlohmann::ordered_json game_json(const GameRecord& game) {
  return {{"type", "game"},
          {"game", game.game},
          {"names", {game.names[0], game.names[1]}},
          {"total", {game.total[0], game.total[1]}},
          {"result", game.result},
          {"reason", game.reason}};
}

void JsonLog::add(int game, const nlohmann::ordered_json& line) {
  std::string text = line.dump() + '\n';
  if (!whole_games_) {
    out_ << text << std::flush;
    return;
  }
  pending_[game] += text;
}

void JsonLog::on_game(const GameRecord& game, const Scoreboard&) {
  add(game.game, game_json(game));
  // When lines are written at once nothing is ever collected, so this lookup finds no entry and
  // the line is already out.
  auto lines = pending_.find(game.game);
  if (lines == pending_.end()) return;
  out_ << lines->second << std::flush;
  pending_.erase(lines);
}

}  // namespace referee
