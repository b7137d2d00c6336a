// curling-referee: plays curling games between two player programs the way
// the reference game server does, and records them.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "referee/child_process.h"
#include "referee/command_words.h"
#include "referee/game_log.h"
#include "referee/house_picture.h"
#include "referee/html_report.h"
#include "referee/options.h"
#include "referee/report_text.h"
#include "referee/series.h"
#include "referee/termination.h"

namespace fs = std::filesystem;
using namespace referee;

namespace {

// Prints the scoreboard as the game goes and draws the house after each end.
class ScreenAndPictures : public GameObserver {
 public:
  explicit ScreenAndPictures(fs::path out_dir) : out_dir_(std::move(out_dir)) {}
  // Tries to draw a picture after each end, even when an earlier one failed, but prints only the
  // first failure so that a full disk does not flood the screen.
  void on_end(const EndRecord& end) override {
    std::cout << end_line(end) << std::endl;
    std::string error;
    if (!write_house_png((out_dir_ / house_png_name(end.game, end.end)).string(), end, &error) && !warned_) {
      std::cerr << "curling-referee: cannot write a picture: " << error << '\n';
      warned_ = true;
    }
  }
  void on_game(const GameRecord&, const Scoreboard& board) override { std::cout << scoreboard_table(board); }

 private:
  fs::path out_dir_;
  bool warned_ = false;
};

// Sends every event to each of the observers.
class Observers : public GameObserver {
 public:
  // The pointer is not owned: the observer has to outlive the calls. Events go out in the order of
  // adding.
  void add(GameObserver* o) { all_.push_back(o); }
  void on_shot(const ShotRecord& s) override {
    for (GameObserver* o : all_) o->on_shot(s);
  }
  void on_end(const EndRecord& e) override {
    for (GameObserver* o : all_) o->on_end(e);
  }
  void on_game(const GameRecord& g, const Scoreboard& b) override {
    for (GameObserver* o : all_) o->on_game(g, b);
  }

 private:
  std::vector<GameObserver*> all_;
};

// The program of a command: a path with a slash is taken from the referee's
// directory, since the player runs in a directory of its own.
bool make_program(const std::string& command, const std::string& dir, PlayerProgram* program,
                  std::string* error) {
  std::optional<std::vector<std::string>> words = split_command(command, error);
  if (!words) return false;
  // From /work, "./bots/a" becomes "/work/bots/a"; a bare name such as "python3" stays as it was
  // typed.
  if ((*words)[0].find('/') != std::string::npos) (*words)[0] = fs::absolute((*words)[0]).lexically_normal();
  program->argv = *words;
  program->dir = dir;
  return true;
}

}  // namespace

// Settles the options into a SeriesSetup, opens the outputs, runs the series and prints the
// summary. Bad options or commands exit with 2, an output that cannot be opened with 1, and a
// signal with 128 plus its number. Index 0 of the setup stands for the --p1 program and index 1
// for --p2.
int main(int argc, char** argv) {
  Options options;
  std::string error;
  ParseStatus status = parse_options(argc, argv, &options, &error);
  if (status == ParseStatus::kHelp) {
    std::cout << usage_text();
    return 0;
  }
  if (status == ParseStatus::kError) {
    std::cerr << "curling-referee: " << error << "\n\n" << usage_text();
    return 2;
  }

  SeriesSetup setup;
  for (int i = 0; i < 2; ++i) {
    if (!make_program(options.commands[i], options.dirs[i], &setup.programs[i], &error)) {
      std::cerr << "curling-referee: --p" << i + 1 << ": " << error << '\n';
      return 2;
    }
    // Needs argv[0] from make_program above: without --names, a program at "/work/bots/a" is
    // called "a".
    setup.names[i] = options.names[i].empty()
                         ? clean_name(fs::path(setup.programs[i].argv[0]).filename().string())
                         : options.names[i];
  }
  // Two copies of one program would be indistinguishable in the output: "bot" and "bot" become
  // "bot-1" and "bot-2". This also applies to equal names given with --names.
  if (setup.names[0] == setup.names[1]) {
    setup.names[0] += "-1";
    setup.names[1] += "-2";
  }
  setup.game = options.game;
  // Done after parsing, so a program's own time wins over --time whichever came first on the
  // command line.
  for (int i = 0; i < 2; ++i) setup.time_ms[i] = options.program_time_ms[i].value_or(options.game.time_ms);
  setup.games = options.games;
  setup.concurrency = options.concurrency;
  setup.sprt = options.sprt;
  // Paths are recorded only for the report's replay; otherwise path_ms keeps its value of 0, which
  // turns them off.
  if (options.html) setup.game.path_ms = kReportFrameMs;
  setup.pause = std::chrono::milliseconds(options.pause_ms);
  // A random seed is printed below with the other settings, so it can be passed to --seed later.
  setup.seed = options.seed ? *options.seed : std::random_device{}();

  std::error_code ec;
  fs::create_directories(options.out_dir, ec);
  // An existing directory is no error, but a games.jsonl already in it is emptied. A directory
  // that could not be made and a log that could not be opened share the message below.
  std::ofstream log(fs::path(options.out_dir) / "games.jsonl", std::ios::trunc);
  if (ec || !log) {
    std::cerr << "curling-referee: cannot write to " << options.out_dir << '\n';
    return 1;
  }

  install_termination_handlers();
  adopt_orphans();
  std::cout << "curling-referee: " << setup.names[0] << " vs " << setup.names[1] << ", " << setup.games
            << (setup.games == 1 ? " game" : " games") << " of " << setup.game.ends << " ends, ";
  if (setup.time_ms[0] == setup.time_ms[1]) {
    std::cout << setup.time_ms[0] << " ms each";
  } else {
    std::cout << setup.time_ms[0] << " ms for " << setup.names[0] << ", " << setup.time_ms[1] << " ms for "
              << setup.names[1];
  }
  if (setup.concurrency > 1) std::cout << ", " << setup.concurrency << " at a time";
  std::cout << ", seed " << setup.seed << std::endl;

  // Games side by side would mix their lines, so each game is then held back until it ends. The
  // log stream is used by reference and has to outlive this object.
  JsonLog json(log, setup.concurrency > 1);
  ScreenAndPictures screen(options.out_dir);
  Observers observers;
  observers.add(&json);
  observers.add(&screen);
  std::unique_ptr<HtmlReport> report;
  if (options.html) {
    // Opened before the series, so that an unwritable report stops the run before a game is
    // played. The observers get a plain pointer; `report` keeps ownership until the end of main.
    report = HtmlReport::open(options.out_dir, &error);
    if (!report) {
      std::cerr << "curling-referee: " << error << '\n';
      return 1;
    }
    observers.add(report.get());
  }
  SeriesResult result = run_series(setup, std::cout, observers);
  // The series is over, so no more pictures will be drawn.
  release_picture_caches();

  std::string summary = series_summary(setup.names[0], setup.names[1], result.tally);
  if (setup.sprt) summary += sprt_summary(*setup.sprt, result.sprt, setup.names[0]);
  std::cout << '\n' << summary;
  std::string out_dir = fs::absolute(options.out_dir).lexically_normal().string();
  std::cout << "Log and pictures of every end: " << out_dir << std::endl;
  if (report) {
    // Runs for an interrupted series too, so the games that did finish still end up in a complete
    // page.
    if (report->finish(summary, &error)) {
      std::cout << "Report: " << (fs::path(out_dir) / "report.html").string() << std::endl;
    } else {
      std::cerr << "curling-referee: " << error << '\n';
    }
  }
  if (result.interrupted) {
    std::cout << "Interrupted by signal " << termination_signal() << "; the unfinished game is not counted."
              << std::endl;
    // The shell convention for a process ended by a signal: SIGINT, number 2, gives 130.
    return 128 + termination_signal();
  }
  return 0;
}
