#pragma once

#include <array>
#include <string>

#include "referee/elo.h"
#include "referee/records.h"

namespace referee {

// "game 1, end 2 of 10: curling-random scores 2 | curling-heuristic 1 - 3 curling-random"
std::string end_line(const EndRecord& end);

// The score by end of a game, one row per seat, ends not played shown as "-".
std::string scoreboard_table(const Scoreboard& board);

// Tally of a series from the first program's side.
struct SeriesTally {
  int wins = 0;
  int draws = 0;
  int losses = 0;
  int points_for = 0;
  int points_against = 0;
  std::array<int, 2> conceded{};  // games given up by the first and the second program
  int games() const { return wins + draws + losses; }
};

// The closing summary of a series between the programs named `a` and `b`.
std::string series_summary(const std::string& a, const std::string& b, const SeriesTally& tally);

// An Elo figure as "+123.4", "-inf" or "nan".
std::string elo_text(double value, bool sign);

}  // namespace referee
