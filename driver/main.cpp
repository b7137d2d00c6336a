// curling-player: the curling player process. A game server starts it in a
// working directory that holds Vaskor_cnn/1net.txt .. 16net.txt and drives it
// through standard input and output. `--threads N` rates the candidates of
// each search on N threads (default 1); the shot for a given generator state
// is the same for any N.
#include <csignal>
#include <cstdio>

#include "driver/command_loop.h"
#include "driver/match_driver.h"
#include "driver/player_options.h"
#include "search/shot_search.h"

int main(int argc, char** argv) {
  PlayerOptions options;
  if (!parse_player_options(argc, argv, &options)) {
    std::fprintf(stderr, "usage: curling-player [--threads N]  (N from 1 to %d)\n", kMaxPlayerThreads);
    return 2;
  }
  // A server that closed its end of the pipe makes the next reply fail with
  // EPIPE, which the command loop reports, instead of killing the player.
  // Windows has no such signal: the write fails there anyway.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  seed_random_engine();
  static MatchDriver driver(kNetworkDir, options.threads);
  return run_command_loop(0, 1, driver);
}
