/*
 * Plays one game between two player programs, from getting them ready to the final record. For
 * each shot it sends the position and state to both, asks the thrower, adds noise, simulates the
 * throw and carries the new position to the next shot. A helper that returns a GameOutcome has
 * already ended the game, so its callers pass it up at once. The observer is told of shots, ends
 * and the finished game as they come.
 */
#include "referee/game.h"

#include <algorithm>
#include <optional>

#include "referee/match_rules.h"
#include "referee/termination.h"
#include "referee/wire_format.h"

namespace referee {

namespace {

const char* result_text(int winner) { return winner == 0 ? "1-0" : winner == 1 ? "0-1" : "1/2-1/2"; }

// Holds the state of one game for a single play(), as the scoreboard is never cleared. The seats
// are held by pointer, the settings, generator, simulator and observer by reference, so they must
// outlive it.
class GameFlow {
 public:
  GameFlow(int game, const GameSeats& seats, const GameSettings& settings, std::mt19937& rng,
           sim::Simulator& simulator, GameObserver& observer)
      : game_(game),
        seats_(seats.channels),
        time_ms_(seats.time_ms),
        settings_(settings),
        rng_(rng),
        simulator_(simulator),
        observer_(observer) {
    board_.names = seats.names;
    board_.ends = settings.ends;
  }

  GameOutcome play() {
    for (int seat = 0; seat < 2; ++seat) {
      // Seat 0 is brought up first, so if neither program works, seat 0 is the one that loses.
      std::optional<std::string> fault = seats_[seat]->ensure_started();
      if (!fault) fault = seats_[seat]->get_ready(settings_.ready_timeout);
      if (fault) return lose(seat, *fault);
    }
    // As the reference server does, GAMEINFO follows NEWGAME without a pause.
    if (std::optional<GameOutcome> lost = send_both("NEWGAME " + board_.names[0] + " " + board_.names[1])) {
      return *lost;
    }
    if (std::optional<GameOutcome> lost = send_both("GAMEINFO 0 0", false)) return *lost;
    // The reference server follows GAMEINFO with an empty message: a lone NUL.
    if (std::optional<GameOutcome> lost = send_both("")) return *lost;
    // The clocks are set once and run through the whole game; a new end does not refill them.
    remaining_ = time_ms_;
    int first = 0;
    for (int end = 0; end < settings_.ends; ++end) {
      sim::Position position{};
      for (int shot = 0; shot < sim::kNumStones; ++shot) {
        if (std::optional<GameOutcome> lost = play_shot(end, shot, first, &position)) return *lost;
      }
      int odd_score = sim::score(position);
      int score = seat1_score(first, odd_score);
      if (std::optional<GameOutcome> lost = send_both("SCORE " + std::to_string(score))) return *lost;
      // A positive score belongs to seat 0: 2 adds {2, 0}, -1 adds {0, 1} and a scoreless end {0,
      // 0}.
      board_.end_points.push_back({std::max(score, 0), std::max(-score, 0)});
      observer_.on_end(EndRecord{game_, end + 1, first + 1, position, score, board_});
      first = next_first(first, odd_score);
    }
    std::array<int, 2> total = board_.total();
    int winner = total[0] > total[1] ? 0 : total[1] > total[0] ? 1 : -1;
    return finish(winner, -1, winner < 0 ? "equal totals" : "higher total");
  }

 private:
  // Returns a value only if the game ended here; otherwise the position has been updated for the
  // next shot.
  std::optional<GameOutcome> play_shot(int end, int shot, int first, sim::Position* position) {
    int thrower = thrower_of(first, shot);
    if (std::optional<GameOutcome> lost = send_both(position_message(*position))) return lost;
    // Shot, end and thrower go out counted from 0, while the record below counts ends and players
    // from 1.
    std::string state = "SETSTATE " + std::to_string(shot) + " " + std::to_string(end) + " " +
                        std::to_string(settings_.ends) + " " + std::to_string(thrower);
    if (std::optional<GameOutcome> lost = send_both(state)) return lost;

    std::string go = "GO " + std::to_string(remaining_[0]) + " " + std::to_string(remaining_[1]);
    ShotAnswer answer = seats_[thrower]->ask_shot(
        go, std::chrono::milliseconds(remaining_[thrower]) + settings_.free_per_go + settings_.grace);
    if (answer.conceded) return concede(thrower);
    if (!answer.shot) return lose(thrower, answer.fault);
    // The grace lengthens the wait but is not free. With 1000 ms left, 100 free and 50 of grace
    // the wait is 1150 ms; an answer after 1120 is charged 1020 and leaves 0, not -20.
    long long charged = std::max(0LL, answer.ms - static_cast<long long>(settings_.free_per_go.count()));
    remaining_[thrower] = std::max(0LL, remaining_[thrower] - charged);

    ShotRecord record;
    record.game = game_;
    record.end = end + 1;
    record.shot = shot;
    record.player = thrower + 1;
    record.asked = *answer.shot;
    // The stones move by the noisy throw; the shot as asked is kept beside it in the record.
    record.thrown = sim::apply_noise(record.asked, settings_.sigma1, settings_.sigma2, rng_);
    record.before = *position;
    sim::Trajectory trajectory;
    trajectory.interval_steps = settings_.path_ms;  // a step is 1 ms
    sim::ShotResult result = simulator_.simulate(*position, shot, record.thrown, settings_.free_guard,
                                                 settings_.path_ms > 0 ? &trajectory : nullptr);
    record.path = std::move(trajectory.frames);
    record.after = result.after;
    record.foul = result.foul;
    record.ms = answer.ms;
    record.charged = charged;
    record.remaining = remaining_;
    observer_.on_shot(record);
    *position = result.after;
    return std::nullopt;
  }

  // Stops at the first fault: when seat 0 fails, seat 1 does not get this message and the game
  // goes straight to its end.
  std::optional<GameOutcome> send_both(const std::string& message, bool pause = true) {
    for (int seat = 0; seat < 2; ++seat) {
      if (std::optional<std::string> fault = seats_[seat]->send(message, pause)) return lose(seat, *fault);
    }
    return std::nullopt;
  }

  GameOutcome lose(int seat, const std::string& fault) {
    // A termination request also cuts waits short and can look like a player's fault, so it is
    // checked first and nobody loses by it.
    if (termination_requested()) {
      GameOutcome outcome;
      outcome.interrupted = true;
      return outcome;
    }
    // Whatever the player is doing now, the next game starts it afresh.
    seats_[seat]->stop(std::chrono::milliseconds(0));
    std::string reason = board_.names[seat] + " (player " + std::to_string(seat + 1) + ") " + fault;
    // The stop comes before this call because finish() sends GAMEOVER only to seats that are still
    // running.
    return finish(1 - seat, seat, reason);
  }

  // Giving up is no fault of the program: it plays on in the next game.
  GameOutcome concede(int seat) {
    GameOutcome outcome = finish(1 - seat, -1, "conceded");
    outcome.conceded = seat;
    return outcome;
  }

  // The common end of won, drawn, lost and conceded games. The winner is a seat, or -1 for a draw;
  // faulty is the seat whose program failed, or -1.
  GameOutcome finish(int winner, int faulty, const std::string& reason) {
    for (int seat = 0; seat < 2; ++seat) {
      if (!seats_[seat]->running()) continue;
      const char* word = winner < 0 ? "DRAW" : winner == seat ? "WIN" : "LOSE";
      // send() returns a fault, so this branch is the failure case. The result stands even if the
      // winner fails now.
      if (seats_[seat]->send(std::string("GAMEOVER ") + word) && !termination_requested()) {
        seats_[seat]->stop(std::chrono::milliseconds(0));  // it will be started afresh
      }
    }
    GameOutcome outcome;
    outcome.winner = winner;
    outcome.faulty = faulty;
    // Stored once and tested below, so that a signal arriving in between cannot make the outcome
    // and the observer's report disagree.
    outcome.interrupted = termination_requested();
    outcome.record = GameRecord{game_, board_.names, board_.total(), result_text(winner), reason};
    if (!outcome.interrupted) observer_.on_game(outcome.record, board_);
    return outcome;
  }

  int game_;
  std::array<PlayerChannel*, 2> seats_;
  std::array<long long, 2> time_ms_;
  const GameSettings& settings_;
  std::mt19937& rng_;
  sim::Simulator& simulator_;
  GameObserver& observer_;
  Scoreboard board_;
  // Milliseconds left for each seat; they go to both players in GO and never fall below 0 through
  // a charge.
  std::array<long long, 2> remaining_{};
};

}  // namespace

GameOutcome play_game(int game, const GameSeats& seats, const GameSettings& settings, std::mt19937& rng,
                      sim::Simulator& simulator, GameObserver& observer) {
  return GameFlow(game, seats, settings, rng, simulator, observer).play();
}

}  // namespace referee
