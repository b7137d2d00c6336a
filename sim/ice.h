#pragma once

#include <box2d/b2_math.h>

#include "sim/simulator.h"

namespace sim {

// Speed a sliding stone loses in one step of 0.001 s.
constexpr float kIceStep = kIceFriction * 0.001f;
// Sideways push from the stone's rotation, relative to the speed it loses.
constexpr float kCurlRatio = 0.066696f;

// Applies ice friction and curl of `amount` to a stone's velocity `v` with
// angular velocity `w`. A stone slower than `amount` stops: `v` and `w` become
// zero and the result is false.
inline bool slow_down(b2Vec2& v, float& w, float amount) {
  const float speed = v.Length();
  if (speed <= amount) {
    v.SetZero();
    w = 0.0f;
    return false;
  }
  const b2Vec2 n(v.x / speed, v.y / speed);
  b2Vec2 slowed = v - amount * n;
  if (w != 0.0f) {
    // Both components come from n.y: the reference game server computes the
    // push this way, and its stones curl accordingly.
    const float scale = w > 0.0f ? -amount * kCurlRatio : amount * kCurlRatio;
    b2Vec2 direction = slowed + b2Vec2(n.y * scale, -n.y * scale);
    direction.Normalize();
    slowed = slowed.Length() * direction;
  }
  v = slowed;
  return true;
}

}  // namespace sim
