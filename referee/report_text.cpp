/*
 * Builds the text of the score reports: a line per end, a table per game and the closing summary
 * of a series. The functions keep no state and return strings for the caller to write out. Seat
 * totals come from Scoreboard::total, and series_summary sends the figures of estimate_elo through
 * elo_text, which spells out infinite and undefined values.
 */
#include "referee/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace referee {

std::string end_line(const EndRecord& end) {
  std::ostringstream out;
  out << "game " << end.game << ", end " << end.end << " of " << end.board.ends << ": ";
  if (end.score == 0) {
    out << "blank end";
  } else {
    // The sign picks the seat and the size gives the points: -2 means names[1] scores 2.
    out << end.board.names[end.score > 0 ? 0 : 1] << " scores " << std::abs(end.score);
  }
  std::array<int, 2> total = end.board.total();
  out << " | " << end.board.names[0] << ' ' << total[0] << " - " << total[1] << ' ' << end.board.names[1];
  return out.str();
}

std::string scoreboard_table(const Scoreboard& board) {
  size_t name_width = 4;
  for (const std::string& n : board.names) name_width = std::max(name_width, n.size());
  std::ostringstream out;
  // Right-aligns text to two characters after a space, so 3 and 10 line up; longer text widens its
  // column.
  auto cell = [&](const std::string& text) {
    out << ' ';
    for (size_t i = text.size(); i < 2; ++i) out << ' ';
    out << text;
  };
  out << std::string(name_width, ' ');
  for (int e = 1; e <= board.ends; ++e) cell(std::to_string(e));
  out << " | total\n";
  std::array<int, 2> total = board.total();
  for (int seat = 0; seat < 2; ++seat) {
    out << board.names[seat] << std::string(name_width - board.names[seat].size(), ' ');
    for (int e = 0; e < board.ends; ++e) {
      cell(e < static_cast<int>(board.end_points.size()) ? std::to_string(board.end_points[e][seat]) : "-");
    }
    char t[16];
    // Six characters match the width of " total" in the header.
    std::snprintf(t, sizeof t, "%6d", total[seat]);
    out << " |" << t << '\n';
  }
  return out.str();
}

std::string elo_text(double value, bool sign) {
  // Handled apart because printf may write a NaN with a sign.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? (sign ? "+inf" : "inf") : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.1f" : "%.1f", value);
  return text;
}

std::string series_summary(const std::string& a, const std::string& b, const SeriesTally& tally) {
  std::ostringstream out;
  int n = tally.games();
  out << "Series: " << a << " vs " << b << ", " << n << (n == 1 ? " game" : " games") << '\n';
  out << "  " << a << ": " << tally.wins << " won, " << tally.draws << " drawn, " << tally.losses << " lost";
  if (n > 0) {
    char score[32];
    // A draw counts half: 3 wins, 2 draws and 1 loss give 4 of 6, or 66.7%.
    std::snprintf(score, sizeof score, "%.1f%%", 100.0 * (tally.wins + 0.5 * tally.draws) / n);
    out << " (score " << score << ")";
  }
  out << '\n';
  out << "  points: " << a << ' ' << tally.points_for << ", " << b << ' ' << tally.points_against << '\n';
  if (tally.conceded[0] + tally.conceded[1] > 0) {
    out << "  conceded: " << a << ' ' << tally.conceded[0] << ", " << b << ' ' << tally.conceded[1] << '\n';
  }
  if (n == 0) {
    out << "  Elo difference: none without a finished game\n";
    return out.str();
  }
  EloEstimate elo = estimate_elo(tally.wins, tally.draws, tally.losses);
  out << "  Elo difference: " << elo_text(elo.diff, true) << " +/- " << elo_text(elo.margin, false)
      << " (95% interval)\n";
  return out.str();
}

}  // namespace referee
