/*
 * Builds the report page from the events of the games. A template page is cut in two at a marker:
 * open() writes the first half, each finished game is added as a JSON script element, and finish()
 * adds the summary and the second half. Between events, open_ gathers each running game by number,
 * with shots moving into their end and ends into their game. All writing goes to a ".part" file,
 * which gets its final name only once it has been closed without error.
 */
#include "referee/html_report.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "referee/game_log.h"
#include "referee/report_page.h"

namespace referee {

namespace {

constexpr const char* kGamesMarker = "<!-- GAMES -->";

long millimetres(float metres) { return std::lround(static_cast<double>(metres) * 1000.0); }

}  // namespace

// Compares rounded millimetres, so a smaller movement that rounds to the same place is left out.
// If only stone 3 goes from (2.000, 9.000) to (2.000, 8.950), the frame becomes [3, 2000, 8950].
nlohmann::ordered_json path_json(const sim::Position& before, const std::vector<sim::Position>& frames) {
  nlohmann::ordered_json path = nlohmann::ordered_json::array();
  std::array<std::array<long, 2>, sim::kNumStones> last;
  for (int k = 0; k < sim::kNumStones; ++k) last[k] = {millimetres(before[k].x), millimetres(before[k].y)};
  for (const sim::Position& frame : frames) {
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    for (int k = 0; k < sim::kNumStones; ++k) {
      std::array<long, 2> at = {millimetres(frame[k].x), millimetres(frame[k].y)};
      if (at == last[k]) continue;
      changes.push_back(k);
      changes.push_back(at[0]);
      changes.push_back(at[1]);
      last[k] = at;
    }
    // A frame without changes still adds an empty array, so that an entry's index remains its
    // frame number and the timing holds.
    path.push_back(changes);
  }
  return path;
}

std::string script_safe(const std::string& json_text) {
  std::string out;
  out.reserve(json_text.size());
  for (size_t i = 0; i < json_text.size(); ++i) {
    out += json_text[i];
    // Inside JSON a '/' only occurs in strings, where "\/" reads as "/".
    if (json_text[i] == '<' && i + 1 < json_text.size() && json_text[i + 1] == '/') out += '\\';
  }
  return out;
}

std::unique_ptr<HtmlReport> HtmlReport::open(const std::string& dir, std::string* error) {
  std::filesystem::path path = std::filesystem::path(dir) / "report.html";
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<HtmlReport> report(new HtmlReport(path.string() + ".part", path.string()));
  report->out_.open(report->part_path_, std::ios::trunc | std::ios::binary);
  const std::string page = report_page();
  size_t marker = page.find(kGamesMarker);
  if (!report->out_ || marker == std::string::npos) {
    *error = "cannot write " + report->part_path_;
    return nullptr;
  }
  report->out_ << page.substr(0, marker);
  report->tail_ = page.substr(marker + std::string(kGamesMarker).size());
  return report;
}

void HtmlReport::on_shot(const ShotRecord& shot) {
  nlohmann::ordered_json line = shot_json(shot);
  // The game and end are already given by where the shot is nested in the page's data.
  for (const char* unused : {"type", "game", "end", "ms", "charged", "remaining"}) line.erase(unused);
  line["path"] = path_json(shot.before, shot.path);
  open_[shot.game].shots.push_back(std::move(line));
}

void HtmlReport::on_end(const EndRecord& end) {
  OpenGame& game = open_[end.game];
  nlohmann::ordered_json e = end_json(end);
  e.erase("type");
  e.erase("game");
  e["shots"] = std::move(game.shots);
  // The move left a null value behind; a fresh array keeps "shots" an array even for an end
  // without shots.
  game.shots = nlohmann::ordered_json::array();
  game.ends.push_back(std::move(e));
}

void HtmlReport::on_game(const GameRecord& record, const Scoreboard& board) {
  OpenGame& game = open_[record.game];
  if (!game.shots.empty()) {
    // The game ended inside an end (a fault or a concession): its shots so far.
    const nlohmann::ordered_json& first_shot = game.shots[0];
    // After three finished ends this one gets number 4. The list is evaluated from left to right,
    // so the first thrower is copied before the shots it is read from are moved away. Unlike a
    // finished end, the entry has no stones and no score.
    game.ends.push_back({{"end", static_cast<int>(game.ends.size()) + 1},
                         {"first", first_shot["player"]},
                         {"unfinished", true},
                         {"shots", std::move(game.shots)}});
  }
  nlohmann::ordered_json g = game_json(record);
  g.erase("type");
  g["ends_in_game"] = board.ends;
  g["board"] = board.end_points;
  g["ends"] = std::move(game.ends);
  // The reference `game` dangles from here on, so its ends have to be moved out before this.
  open_.erase(record.game);
  out_ << "<script type=\"application/json\" class=\"game\">" << script_safe(g.dump()) << "</script>\n"
       << std::flush;
}

bool HtmlReport::finish(const std::string& summary, std::string* error) {
  nlohmann::ordered_json s = {{"text", summary}};
  out_ << "<script type=\"application/json\" id=\"summary\">" << script_safe(s.dump()) << "</script>"
       << tail_;
  // Closing writes out what is still buffered, so the check has to follow it; fail() also reports
  // an error left by any earlier write.
  out_.close();
  std::error_code ec;
  if (out_.fail()) {
    *error = "cannot write " + part_path_;
    return false;
  }
  std::filesystem::rename(part_path_, path_, ec);
  if (ec) {
    *error = "cannot name " + path_ + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace referee
