// curling-player: the curling player process. A game server starts it in a
// working directory that holds Vaskor_cnn/1net.txt .. 16net.txt and drives it
// through standard input and output.
#include <csignal>

#include "driver/command_loop.h"
#include "driver/match_driver.h"
#include "search/shot_search.h"

int main() {
  // A server that closed its end of the pipe makes the next reply fail with
  // EPIPE, which the command loop reports, instead of killing the player.
  std::signal(SIGPIPE, SIG_IGN);
  seed_random_engine();
  static MatchDriver driver;
  return run_command_loop(0, 1, driver);
}
