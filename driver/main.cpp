// curling-player: the curling player process. A game server starts it in a
// working directory that holds Vaskor_cnn/1net.txt .. 16net.txt and drives it
// through standard input and output.
#include "driver/command_loop.h"
#include "driver/match_driver.h"
#include "search/shot_search.h"

int main() {
  seed_random_engine();
  static MatchDriver driver;
  return run_command_loop(0, 1, driver);
}
