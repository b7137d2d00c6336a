#pragma once

#include "sim/simulator.h"

namespace sim {

// Faster throws only leave the sheet sooner (the engine moves a body at most
// 2 m per step); the cap keeps the friction arithmetic finite.
constexpr float kMaxThrowSpeed = 1.0e4f;

// The shot's velocity scaled down to kMaxThrowSpeed when it is faster, in
// the same direction. Finite components only (the simulator throws no stone
// otherwise); the speed is computed in double, where the hypotenuse of any
// two floats is finite.
Shot cap_throw_speed(const Shot& shot);

}  // namespace sim
