#pragma once

#include <box2d/box2d.h>

#include <memory>

#include "sim/simulator.h"

namespace sim {

// The stones of one shot in a Box2D world. Between collisions most steps move
// stones that touch nothing; such a step "coasts": it integrates those stones
// and keeps the engine's broad phase and sleep state exactly as a world step
// would, without paying for the step's set-up. Results are bit-identical to
// stepping the engine every time (the tests check this on many shots).
class StoneWorld {
 public:
  // Starts a shot with a fresh engine world, so that its internal orderings
  // depend on this shot alone; then add the stones in index order.
  void start();
  void add(int k, const Stone& at, const b2Vec2& velocity, float spin);
  void finish();

  // Ice friction and curl on every stone.
  void apply_ice(float amount);
  // One time step of 0.001 s.
  void step();
  // Removes the stones outside the rink, in index order up to the first stone
  // that still moves. Returns whether any stone moves.
  bool look();

  bool present(int k) const { return stones_[k].body != nullptr; }
  Stone stone(int k) const { return Stone{stones_[k].c.x, stones_[k].c.y}; }

  void set_coasting(bool on) { coasting_ = on; }
  int engine_steps() const { return engine_steps_; }

 private:
  // The engine's state of a stone, kept here while steps coast.
  struct StoneState {
    b2Body* body = nullptr;
    b2FixtureProxy* proxy = nullptr;
    b2Vec2 c, c0;  // centre now and before the last step
    float a = 0.0f, a0 = 0.0f;
    b2Vec2 v;
    float w = 0.0f;
    float sleep_time = 0.0f;
    bool awake = true;
    bool coasted = false;      // moved by a coasting step since the engine last saw it
    bool box_settled = false;  // its broad-phase box was last synchronised at rest, in place
  };

  // Takes the engine's state of the stone's body.
  static void read_body(StoneState& s);
  bool can_coast();
  void coast();
  void load();
  void store();
  b2ContactManager& contact_manager();

  std::unique_ptr<b2World> world_;
  StoneState stones_[kNumStones];
  bool coasting_ = true;
  bool stored_ = true;  // the bodies hold the current state
  int steps_ = 0;
  int engine_steps_ = 0;
};

}  // namespace sim
