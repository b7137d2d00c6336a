#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "referee/records.h"

namespace referee {

// The thrown stones' paths in the report: one frame every this many ms.
constexpr int kReportFrameMs = 20;

// OUT/report.html: one self-contained page (no network, no external script
// or font) with the match summary, each game's scoreboard and a replay of
// every end shot by shot, the stones moving along the simulator's paths.
// Games are written to the file as they finish, so that the report holds no
// more than the games still running in memory; the page is complete once
// finish() has run, and is named report.html only then.
class HtmlReport : public GameObserver {
 public:
  // Starts the report in `dir`; nullptr (and `error`) if it cannot be written.
  static std::unique_ptr<HtmlReport> open(const std::string& dir, std::string* error);

  void on_shot(const ShotRecord& shot) override;
  void on_end(const EndRecord& end) override;
  void on_game(const GameRecord& game, const Scoreboard& board) override;

  // Writes the summary text and the page's script, and names the file.
  bool finish(const std::string& summary, std::string* error);

 private:
  struct OpenGame {
    nlohmann::ordered_json ends = nlohmann::ordered_json::array();
    nlohmann::ordered_json shots = nlohmann::ordered_json::array();  // of the end under way
  };

  HtmlReport(std::string part_path, std::string path) : part_path_(part_path), path_(path) {}

  std::string part_path_, path_;
  std::ofstream out_;
  std::string tail_;  // the page after the games
  std::map<int, OpenGame> open_;
};

// A shot's path as the page reads it: per frame, [stone, x mm, y mm, ...]
// for the stones whose place (to the millimetre) changed since the frame
// before; the first frame against the position before the shot.
nlohmann::ordered_json path_json(const sim::Position& before, const std::vector<sim::Position>& frames);

// JSON text that can stand inside a script element: "</" cannot close it.
std::string script_safe(const std::string& json_text);

}  // namespace referee
