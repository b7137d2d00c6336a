// One shot on the sheet: Box2D moves the stones and resolves collisions; ice
// friction and curl are applied to the velocities between steps.
#include "sim/simulator.h"

#include <cmath>
#include <stdexcept>

#include "sim/ice.h"
#include "sim/stone_world.h"
#include "sim/throw_speed.h"

namespace sim {
namespace {

constexpr float kSpinRate = 3.14f;
// A guard against a run that never settles; real shots take a few thousand steps.
constexpr int kMaxSteps = 200000;

// Stones that are not finite or lie outside the rink are not in play.
bool usable(const Stone& s) { return s.present() && std::isfinite(s.x) && std::isfinite(s.y) && in_rink(s); }

bool usable(const Shot& shot) { return std::isfinite(shot.vx) && std::isfinite(shot.vy); }

b2Vec2 capped_velocity(const Shot& shot) {
  const Shot capped = cap_throw_speed(shot);
  return b2Vec2(capped.vx, capped.vy);
}

}  // namespace

struct Simulator::World {
  StoneWorld stones;
};

Simulator::Simulator() : world_(new World) {}

Simulator::~Simulator() { delete world_; }

void Simulator::set_coasting(bool on) { world_->stones.set_coasting(on); }

ShotResult Simulator::simulate(const Position& before, int shot_num, const Shot& shot, int free_guard,
                               Trajectory* trajectory) {
  if (shot_num < 0 || shot_num >= kNumStones) throw std::out_of_range("shot number must be 0..15");
  StoneWorld& world = world_->stones;
  world.start();
  for (int k = 0; k < kNumStones; ++k) {
    if (k == shot_num) {
      if (usable(shot))
        world.add(k, Stone{kDeliveryX, kDeliveryY}, capped_velocity(shot),
                  shot.spin != 0 ? -kSpinRate : kSpinRate);
    } else if (usable(before[k])) {
      world.add(k, before[k], b2Vec2(0.0f, 0.0f), 0.0f);
    }
  }

  auto record_frame = [&] {
    Position frame{};
    for (int k = 0; k < kNumStones; ++k) {
      if (world.present(k)) frame[k] = world.stone(k);
    }
    trajectory->frames.push_back(frame);
  };
  int interval = 0;
  if (trajectory) {
    interval = trajectory->interval_steps > 0 ? trajectory->interval_steps : 1;
    trajectory->frames.clear();
    record_frame();
  }

  ShotResult result;
  world.apply_ice(0.5f * kIceStep);
  while (result.steps < kMaxSteps) {
    world.step();
    ++result.steps;
    world.apply_ice(kIceStep);
    if (!world.look()) break;
    if (trajectory && result.steps % interval == 0) record_frame();
  }
  result.engine_steps = world.engine_steps();

  for (int k = 0; k < kNumStones; ++k) {
    if (world.present(k) && in_play_area(world.stone(k))) result.after[k] = world.stone(k);
  }
  world.finish();

  if (shot_num < free_guard) {
    for (int k = 0; k < kNumStones; ++k) {
      if (k != shot_num && in_free_guard_zone(before[k]) && !result.after[k].present()) {
        result.foul = true;
        for (int j = 0; j < kNumStones; ++j) result.after[j] = usable(before[j]) ? before[j] : Stone{};
        result.after[shot_num] = Stone{};
        break;
      }
    }
  }
  return result;
}

}  // namespace sim
