// Match rules: areas of the sheet, scoring, the draw shot and the thrower's noise.
#include <cmath>
#include <limits>

#include "sim/simulator.h"

namespace sim {
namespace {

float distance_to_tee(const Stone& s) {
  const float dx = s.x - kTeeX;
  const float dy = s.y - kTeeY;
  return std::sqrt(dx * dx + dy * dy);
}

// Delivery-to-target geometry of the draw shot: the stone curls, so the
// aiming point is offset sideways from the target and turned slightly.
constexpr float kDrawOffset = 1.22f;
constexpr float kDrawTurn = 0.0335f;

}  // namespace

bool in_house(const Stone& s) { return distance_to_tee(s) < kHouseScoreRadius; }

bool in_free_guard_zone(const Stone& s) {
  return in_play_area(s) && !in_house(s) && s.y > kTeeY + kStoneRadius;
}

int score(const Position& position) {
  // Closest stone of each side; an absent stone lies at (0, 0), outside the house.
  float closest[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  float distance[kNumStones];
  for (int k = 0; k < kNumStones; ++k) {
    distance[k] = distance_to_tee(position[k]);
    closest[k % 2] = std::fmin(closest[k % 2], distance[k]);
  }
  if (closest[0] == closest[1]) return 0;
  const int side = closest[1] < closest[0] ? 1 : 0;
  const float opponent = closest[1 - side];
  int points = 0;
  for (int k = side; k < kNumStones; k += 2) {
    if (distance[k] < opponent && distance[k] < kHouseScoreRadius) ++points;
  }
  return side == 1 ? points : -points;
}

Shot draw_shot(float x, float y, int spin) {
  float aim_x, aim_y;
  if (spin != 0) {
    aim_x = kDrawOffset + x - kDrawTurn * (y - kTeeY);
    aim_y = kDrawTurn * (x - kTeeX) + y;
  } else {
    aim_x = -kDrawOffset + x + kDrawTurn * (y - kTeeY);
    aim_y = -kDrawTurn * (x - kTeeX) + y;
  }
  const float dx = aim_x - kDeliveryX;
  const float dy = aim_y - kDeliveryY;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float speed = std::sqrt(2.0f * kIceFriction * d);
  Shot shot;
  shot.vx = speed * dx / d;
  shot.vy = speed * dy / d;
  shot.spin = spin;
  return shot;
}

Shot apply_noise(const Shot& asked, float sigma1, float sigma2, std::mt19937& rng) {
  // One distribution for both deviates: it hands out the pair it generates.
  std::normal_distribution<float> normal(0.0f, 1.0f);
  const float r1 = normal(rng) * sigma1;
  const float r2 = normal(rng) * sigma2;
  const Shot aimed = draw_shot(kTeeX, kTeeY, asked.spin);
  const Shot moved = draw_shot(kTeeX + r1, kTeeY + r2, asked.spin);
  Shot thrown = asked;
  thrown.vx = asked.vx + aimed.vx - moved.vx;
  thrown.vy = asked.vy + aimed.vy - moved.vy;
  return thrown;
}

}  // namespace sim
