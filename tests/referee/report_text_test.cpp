/*
 * Checks the referee's text output against hand-built records, and its option parser against a
 * short command line, without starting a process. The scoreboard is compared as a whole, so column
 * widths count, while the series summary is searched for single phrases.
 */
#include "referee/report_text.h"

#include <gtest/gtest.h>

#include "referee/options.h"

namespace {

TEST(ReportText, ScoreboardShowsPlayedEndsAndTotals) {
  referee::Scoreboard board;
  board.names = {"alpha", "b"};
  board.ends = 3;
  // Two of three ends are played, so the third column shows a dash and the totals add 2 + 0 and 0
  // + 1.
  board.end_points = {{2, 0}, {0, 1}};
  EXPECT_EQ(referee::scoreboard_table(board),
            "       1  2  3 | total\n"
            "alpha  2  0  - |     2\n"
            "b      0  1  - |     1\n");
}

TEST(ReportText, EndLineNamesTheScorer) {
  referee::EndRecord end;
  end.game = 2;
  end.end = 1;
  // The sign picks the scorer: negative means the second name, so -3 reads as "q scores 3".
  end.score = -3;
  end.board.names = {"p", "q"};
  end.board.ends = 4;
  end.board.end_points = {{0, 3}};
  EXPECT_EQ(referee::end_line(end), "game 2, end 1 of 4: q scores 3 | p 0 - 3 q");
  end.score = 0;
  end.board.end_points = {{0, 0}};
  EXPECT_EQ(referee::end_line(end), "game 2, end 1 of 4: blank end | p 0 - 0 q");
}

TEST(ReportText, SummaryCountsFromTheFirstProgramsSide) {
  // Three wins and a draw in four games score 3.5 / 4 = 87.5%, and 400 * log10(0.875 / 0.125)
  // gives +338.0. The margin is infinite because the interval around 87.5% reaches a full score.
  referee::SeriesTally t{3, 1, 0, 9, 2};
  std::string s = referee::series_summary("mine", "theirs", t);
  EXPECT_NE(s.find("Series: mine vs theirs, 4 games"), std::string::npos) << s;
  EXPECT_NE(s.find("mine: 3 won, 1 drawn, 0 lost (score 87.5%)"), std::string::npos) << s;
  EXPECT_NE(s.find("points: mine 9, theirs 2"), std::string::npos) << s;
  EXPECT_NE(s.find("Elo difference: +338.0 +/- inf"), std::string::npos) << s;
}

TEST(ReportText, SummaryWithoutGamesGivesNoElo) {
  std::string s = referee::series_summary("mine", "theirs", referee::SeriesTally{});
  EXPECT_NE(s.find("Elo difference: none without a finished game"), std::string::npos) << s;
  // Zero games would make the score 0 / 0, which must not leak into the text.
  EXPECT_EQ(s.find("nan"), std::string::npos) << s;
}

TEST(Options, DefaultsAreTheReferenceServersAndNamesAreOneToken) {
  const char* argv[] = {"curling-referee", "--p1", "a", "--p2", "b", "--names", "two words", "x"};
  referee::Options o;
  std::string error;
  ASSERT_EQ(referee::parse_options(8, const_cast<char**>(argv), &o, &error), referee::ParseStatus::kRun);
  EXPECT_EQ(o.game.ends, 10);
  EXPECT_EQ(o.game.time_ms, 219000);
  EXPECT_FLOAT_EQ(o.game.sigma1, 0.0725f);
  EXPECT_FLOAT_EQ(o.game.sigma2, 0.29f);
  EXPECT_EQ(o.game.free_guard, 5);
  EXPECT_EQ(o.games, 1);
  EXPECT_EQ(o.pause_ms, 100);
  EXPECT_EQ(o.game.ready_timeout.count(), 15000);
  EXPECT_FALSE(o.seed.has_value());
  // The space becomes an underscore, which keeps the name a single token.
  EXPECT_EQ(o.names[0], "two_words");
}

}  // namespace
