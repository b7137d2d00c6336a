#include <gtest/gtest.h>

#include <cmath>

#include "referee/elo.h"
#include "referee/match_rules.h"

namespace {

struct EndCase {
  int first;      // seat that threw stone 0
  int odd_score;  // the simulator's score: positive when the odd stones (the hammer) scored
  int seat1;      // expected SCORE for player 1
  int next;       // expected first thrower of the next end
};

TEST(MatchRules, ScoreSideAndHammerFollowTheServer) {
  const EndCase cases[] = {
      {0, 2, -2, 1},   // player 2 has the hammer and scores: player 2 throws first next
      {0, -1, 1, 0},   // player 1 steals: player 2 keeps the hammer
      {0, 0, 0, 0},    // blank end: the hammer stays
      {1, 3, 3, 0},    // player 1 has the hammer and scores
      {1, -2, -2, 1},  // player 2 steals
      {1, 0, 0, 1},
  };
  for (const EndCase& c : cases) {
    EXPECT_EQ(referee::seat1_score(c.first, c.odd_score), c.seat1) << c.first << " " << c.odd_score;
    EXPECT_EQ(referee::next_first(c.first, c.odd_score), c.next) << c.first << " " << c.odd_score;
  }
}

TEST(MatchRules, StonesAlternateFromTheFirstThrower) {
  for (int first = 0; first < 2; ++first) {
    for (int shot = 0; shot < 16; ++shot) {
      EXPECT_EQ(referee::thrower_of(first, shot), shot % 2 == 0 ? first : 1 - first);
    }
  }
}

struct EloCase {
  int wins, draws, losses;
  double diff, margin;
};

TEST(Elo, MatchesTheNormalApproximationOfMatchRunners) {
  const EloCase cases[] = {
      {60, 20, 20, 147.1907, 66.0134},
      {10, 0, 10, 0.0, 163.3214},
      {30, 40, 10, 88.7395, 54.2335},
      {10, 40, 30, -88.7395, 54.2335},
  };
  for (const EloCase& c : cases) {
    referee::EloEstimate e = referee::estimate_elo(c.wins, c.draws, c.losses);
    EXPECT_NEAR(e.diff, c.diff, 1e-3) << c.wins << "/" << c.draws << "/" << c.losses;
    EXPECT_NEAR(e.margin, c.margin, 1e-3) << c.wins << "/" << c.draws << "/" << c.losses;
  }
}

TEST(Elo, ExtremeSeriesGiveInfiniteOrUndefinedFigures) {
  EXPECT_TRUE(std::isinf(referee::estimate_elo(5, 0, 0).diff));
  EXPECT_GT(referee::estimate_elo(5, 0, 0).diff, 0);
  EXPECT_LT(referee::estimate_elo(0, 0, 2).diff, 0);
  EXPECT_TRUE(std::isinf(referee::estimate_elo(3, 0, 1).margin));  // the interval reaches a score of 1
  EXPECT_TRUE(std::isnan(referee::estimate_elo(0, 0, 0).diff));
  EXPECT_DOUBLE_EQ(referee::estimate_elo(0, 7, 0).diff, 0.0);
  EXPECT_DOUBLE_EQ(referee::estimate_elo(0, 7, 0).margin, 0.0);
}

}  // namespace
