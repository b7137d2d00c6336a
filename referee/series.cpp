#include "referee/series.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "referee/child_process.h"
#include "referee/termination.h"

namespace referee {

namespace {

// A program at the end of a series may take this long to leave by itself.
constexpr std::chrono::milliseconds kGoodbyeGrace{500};

// Hands out game numbers and gathers the results; every slot thread shares
// one, and all output goes through its lock.
class SeriesBook : public GameObserver {
 public:
  SeriesBook(const SeriesSetup& setup, std::ostream& out, GameObserver& observer)
      : setup_(setup), out_(out), observer_(observer) {}

  // The next game to play, or 0 when there is none left.
  int take_game() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (termination_requested() || next_game_ > setup_.games) return 0;
    if (result_.sprt.verdict != SprtVerdict::kRunning) return 0;
    return next_game_++;
  }

  void on_shot(const ShotRecord& s) override {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_.on_shot(s);
  }
  void on_end(const EndRecord& e) override {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_.on_end(e);
  }
  void on_game(const GameRecord& g, const Scoreboard& b) override {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_.on_game(g, b);
  }

  void record(int game, int a_seat, const GameOutcome& outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    SeriesTally& t = result_.tally;
    if (outcome.winner < 0) {
      ++t.draws;
    } else if (outcome.winner == a_seat) {
      ++t.wins;
    } else {
      ++t.losses;
    }
    t.points_for += outcome.record.total[a_seat];
    t.points_against += outcome.record.total[1 - a_seat];
    if (outcome.conceded >= 0) ++t.conceded[outcome.conceded == a_seat ? 0 : 1];
    const GameRecord& r = outcome.record;
    out_ << "game " << game << " of " << setup_.games << ": " << r.names[0] << ' ' << r.total[0] << " - "
         << r.total[1] << ' ' << r.names[1] << ", " << r.result << " (" << r.reason << "); "
         << setup_.names[0] << " so far " << t.wins << " won, " << t.draws << " drawn, " << t.losses
         << " lost";
    if (setup_.sprt) {
      add_to_pair(game, outcome.winner < 0 ? 0.5 : outcome.winner == a_seat ? 1.0 : 0.0);
      out_ << "; " << llr_text(*setup_.sprt, result_.sprt.llr);
    }
    out_ << std::endl;
  }

  void interrupted() {
    std::lock_guard<std::mutex> lock(mutex_);
    result_.interrupted = true;
  }

  SeriesResult result() {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
  }

 private:
  // Counts a pair once both of its games are over.
  void add_to_pair(int game, double a_points) {
    int partner = game % 2 == 1 ? game + 1 : game - 1;
    auto other = unpaired_.find(partner);
    if (other == unpaired_.end()) {
      unpaired_[game] = a_points;
      return;
    }
    add_pair(*setup_.sprt, a_points + other->second, &result_.sprt);
    unpaired_.erase(other);
  }

  const SeriesSetup& setup_;
  std::ostream& out_;
  GameObserver& observer_;
  std::mutex mutex_;
  int next_game_ = 1;
  SeriesResult result_;
  std::map<int, double> unpaired_;  // the first program's points in games whose partner is not over
};

// One slot: a pair of processes and a simulator, playing one game after
// another. The processes are started and stopped by this thread (the
// kernel's parent-death signal follows the thread that started a child).
void run_slot(const SeriesSetup& setup, SeriesBook& book) {
  std::array<std::unique_ptr<PlayerChannel>, 2> programs = {
      std::make_unique<PlayerChannel>(setup.programs[0], setup.pause),
      std::make_unique<PlayerChannel>(setup.programs[1], setup.pause)};
  sim::Simulator simulator;
  bool interrupted = false;
  while (int game = book.take_game()) {
    reap_dead_orphans();
    int a_seat = (game - 1) % 2;  // A is player 1 in odd games, player 2 in even ones
    GameSeats seats;
    for (int program = 0; program < 2; ++program) {
      int seat = program == 0 ? a_seat : 1 - a_seat;
      seats.channels[seat] = programs[program].get();
      seats.names[seat] = setup.names[program];
      seats.time_ms[seat] = setup.time_ms[program];
    }
    std::mt19937 rng = noise_generator(setup.seed, game);
    GameOutcome outcome = play_game(game, seats, setup.game, rng, simulator, book);
    if (outcome.interrupted) {
      interrupted = true;
      break;
    }
    book.record(game, a_seat, outcome);
  }
  interrupted = interrupted || termination_requested();
  if (interrupted) book.interrupted();
  for (std::unique_ptr<PlayerChannel>& p : programs) {
    p->stop(interrupted ? std::chrono::milliseconds(0) : kGoodbyeGrace);
  }
}

}  // namespace

std::mt19937 noise_generator(uint32_t seed, int game) {
  std::seed_seq sequence{seed, static_cast<uint32_t>(game)};
  return std::mt19937(sequence);
}

SeriesResult run_series(const SeriesSetup& setup, std::ostream& out, GameObserver& observer) {
  SeriesBook book(setup, out, observer);
  int slots = std::max(1, std::min(setup.concurrency, setup.games));
  if (slots == 1) {
    run_slot(setup, book);
  } else {
    std::vector<std::thread> threads;
    for (int i = 0; i < slots; ++i) threads.emplace_back([&] { run_slot(setup, book); });
    for (std::thread& t : threads) t.join();
  }
  return book.result();
}

}  // namespace referee
