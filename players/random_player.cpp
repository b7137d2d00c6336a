// curling-random: throws uniformly random shots over the player's velocity
// window, as the weakest possible opponent.
#include <unistd.h>

#include <random>

#include "players/protocol/baseline_session.h"
#include "players/protocol/player_options.h"

int main(int argc, char** argv) {
  uint32_t seed = 0;
  if (!baseline::parse_seed_option(argc, argv, "curling-random", &seed)) return 2;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> vx(-3.1f, 3.1f);
  std::uniform_real_distribution<float> vy(-33.7f, -26.7f);
  std::bernoulli_distribution spin(0.5);
  return baseline::serve(STDIN_FILENO, STDOUT_FILENO, [&](const baseline::ShotRequest&) {
    return baseline::Reply{vx(rng), vy(rng), spin(rng) ? 1 : 0};
  });
}
