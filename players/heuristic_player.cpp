// curling-heuristic: a baseline opponent with a simple sound strategy (draw,
// hit or guard), aimed with the simulator.
#include <unistd.h>

#include "players/heuristic_strategy.h"
#include "players/protocol/baseline_session.h"
#include "players/protocol/player_options.h"

int main(int argc, char** argv) {
  uint32_t seed = 0;
  if (!baseline::parse_seed_option(argc, argv, "curling-heuristic", &seed)) return 2;
  baseline::HeuristicStrategy strategy(seed);
  return baseline::serve(STDIN_FILENO, STDOUT_FILENO,
                         [&](const baseline::ShotRequest& request) { return strategy.choose(request); });
}
