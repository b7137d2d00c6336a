#include "referee/series.h"

#include <memory>
#include <random>

namespace referee {

namespace {
// A program at the end of a series may take this long to leave by itself.
constexpr std::chrono::milliseconds kGoodbyeGrace{500};
}  // namespace

SeriesResult run_series(const SeriesSetup& setup, std::ostream& out, GameObserver& observer) {
  std::array<std::unique_ptr<PlayerChannel>, 2> programs = {
      std::make_unique<PlayerChannel>(setup.programs[0], setup.pause),
      std::make_unique<PlayerChannel>(setup.programs[1], setup.pause)};
  std::mt19937 rng(setup.seed);
  sim::Simulator simulator;
  SeriesResult result;
  for (int game = 1; game <= setup.games; ++game) {
    int a_seat = (game - 1) % 2;  // A is player 1 in odd games, player 2 in even ones
    std::array<PlayerChannel*, 2> seats;
    std::array<std::string, 2> names;
    seats[a_seat] = programs[0].get();
    seats[1 - a_seat] = programs[1].get();
    names[a_seat] = setup.names[0];
    names[1 - a_seat] = setup.names[1];

    GameOutcome outcome = play_game(game, seats, names, setup.game, rng, simulator, observer);
    if (outcome.interrupted) {
      result.interrupted = true;
      break;
    }
    SeriesTally& t = result.tally;
    if (outcome.winner < 0) {
      ++t.draws;
    } else if (outcome.winner == a_seat) {
      ++t.wins;
    } else {
      ++t.losses;
    }
    t.points_for += outcome.record.total[a_seat];
    t.points_against += outcome.record.total[1 - a_seat];
    out << "game " << game << " of " << setup.games << ": " << names[0] << ' ' << outcome.record.total[0]
        << " - " << outcome.record.total[1] << ' ' << names[1] << ", " << outcome.record.result << " ("
        << outcome.record.reason << "); " << setup.names[0] << " so far " << t.wins << " won, " << t.draws
        << " drawn, " << t.losses << " lost" << std::endl;
  }
  for (std::unique_ptr<PlayerChannel>& p : programs) {
    p->stop(result.interrupted ? std::chrono::milliseconds(0) : kGoodbyeGrace);
  }
  return result;
}

}  // namespace referee
