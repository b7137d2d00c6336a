/*
 * Limits a shot's speed, leaving slower shots and the other fields as they are.
 */
#include "sim/throw_speed.h"

#include <cmath>

namespace sim {

Shot cap_throw_speed(const Shot& shot) {
  const double speed = std::hypot(static_cast<double>(shot.vx), static_cast<double>(shot.vy));
  // Written negated so that a NaN speed, too, returns the shot unscaled.
  if (!(speed > kMaxThrowSpeed)) return shot;
  const double scale = kMaxThrowSpeed / speed;
  Shot capped = shot;
  capped.vx = static_cast<float>(shot.vx * scale);
  capped.vy = static_cast<float>(shot.vy * scale);
  return capped;
}

}  // namespace sim
