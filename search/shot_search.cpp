#include "search/shot_search.h"

#include <cstring>

#include "search/input_planes.h"

std::mt19937 random_engine;

namespace {

constexpr float kScoreFloor = -1000.0f;  // every kept candidate scores above it

BestShot shot_from(float u, float v, uint8_t spin) {
  BestShot shot;
  shot.vx = u * 6.2f - 3.1f;
  shot.vy = v * 7.0f - 33.7f;
  shot.spin = spin;
  return shot;
}

}  // namespace

void seed_random_engine() {
  std::random_device device;
  random_engine.seed(static_cast<uint32_t>(device()));
}

float next_uniform() { return uniform_from_output(static_cast<uint32_t>(random_engine())); }

float uniform_from_output(uint32_t r) { return static_cast<float>(r) / 4294967296.0f; }

BestShot velocity_of(float u, float v, int spin) { return shot_from(u, v, spin == 1 ? 1 : 0); }

BestShot fallback_shot() { return shot_from(0.5f, 0.5f, 1); }

float evaluate_shot(Network& network, float u, float v, int spin, bool keep_sign) {
  fill_shot_planes(u, v, spin, network.input_);
  network.run();
  return rating_of(network.output_, keep_sign);
}

float rating_of(const float o[7], bool keep_sign) {
  // Summed strictly left to right; the zero-weighted term stays so that a
  // non-finite o[3] still spoils the score.
  float s = 0.0f - 3.0f * o[0];
  s = s - 2.0f * o[1];
  s = s - o[2];
  s = s + 0.0f * o[3];
  s = s + o[4];
  s = s + 2.0f * o[5];
  s = s + 3.0f * o[6];
  s = s / 7.0f;
  return keep_sign ? s : -s;
}

void search_shot(const GameState* state, Network& network, BestShot* result, int32_t samples) {
  float stones[kNumStones][2];
  std::memcpy(stones, state->stones_, sizeof(stones));
  build_position_planes(stones, network.input_);
  const bool keep_sign = (state->shot_num_ & 1) == 0;

  float best_score[2] = {kScoreFloor, kScoreFloor};
  float best_u[2] = {0.0f, 0.0f};
  float best_v[2] = {0.0f, 0.0f};
  bool found[2] = {false, false};
  for (int spin = 0; spin < 2; ++spin) {
    for (int32_t n = 0; n < samples; ++n) {
      const float u = next_uniform();
      const float v = next_uniform();
      const float s = evaluate_shot(network, u, v, spin, keep_sign);
      if (s > best_score[spin]) {  // strict: the first of equal scores stays, NaN never wins
        best_score[spin] = s;
        best_u[spin] = u;
        best_v[spin] = v;
        found[spin] = true;
      }
    }
  }

  const int chosen = best_score[0] > best_score[1] ? 0 : 1;  // a tie goes to spin 1
  // Without any kept candidate there is no (u, v) to play; the centre of the
  // window with spin 1 stands in, so the reply is always a defined shot.
  *result = found[chosen] ? shot_from(best_u[chosen], best_v[chosen], static_cast<uint8_t>(chosen))
                          : fallback_shot();
}
