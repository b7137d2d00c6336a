// One shot on the sheet: Box2D moves the stones and resolves collisions; ice
// friction and curl are applied to the velocities here, between steps.
#include "sim/simulator.h"

#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "sim/ice.h"

namespace sim {
namespace {

constexpr float kTimeStep = 0.001f;
constexpr int kVelocityIterations = 10;
constexpr int kPositionIterations = 10;
constexpr float kSpinRate = 3.14f;
// A guard against a run that never settles; real shots take a few thousand steps.
constexpr int kMaxSteps = 200000;
// Faster throws only leave the sheet sooner (the engine moves a body at most
// 2 m per step); the cap keeps the friction arithmetic finite.
constexpr float kMaxThrowSpeed = 1.0e4f;

bool usable(const Stone& s) { return s.present() && std::isfinite(s.x) && std::isfinite(s.y) && in_rink(s); }

bool usable(const Shot& shot) { return std::isfinite(shot.vx) && std::isfinite(shot.vy); }

b2Vec2 capped_velocity(const Shot& shot) {
  b2Vec2 v(shot.vx, shot.vy);
  const float speed = std::hypot(shot.vx, shot.vy);
  if (speed > kMaxThrowSpeed) v *= kMaxThrowSpeed / speed;
  return v;
}

Stone stone_at(const b2Body* body) {
  const b2Vec2& p = body->GetPosition();
  return Stone{p.x, p.y};
}

}  // namespace

struct Simulator::World {
  std::unique_ptr<b2World> world;
  b2Body* bodies[kNumStones] = {};
  b2CircleShape shape;
  b2FixtureDef fixture;

  World() {
    shape.m_radius = kStoneRadius;
    fixture.shape = &shape;
    fixture.density = 10.0f;
    fixture.friction = 0.5f;
    fixture.restitution = 1.0f;
    fixture.restitutionThreshold = 1.0f;
  }

  void add(int k, const Stone& s, const b2Vec2& velocity, float spin) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(s.x, s.y);
    def.linearVelocity = velocity;
    def.angularVelocity = spin;
    bodies[k] = world->CreateBody(&def);
    bodies[k]->CreateFixture(&fixture);
  }

  void remove(int k) {
    world->DestroyBody(bodies[k]);
    bodies[k] = nullptr;
  }

  void apply_ice(float amount) {
    for (b2Body* body : bodies) {
      if (body == nullptr) continue;
      b2Vec2 v = body->GetLinearVelocity();
      float w = body->GetAngularVelocity();
      const bool moving = slow_down(v, w, amount);
      body->SetLinearVelocity(v);
      if (!moving) body->SetAngularVelocity(w);
    }
  }

  // Removes stones that left the rink, in index order up to the first stone
  // that still moves. Returns whether any stone moves.
  bool look() {
    for (int k = 0; k < kNumStones; ++k) {
      b2Body* body = bodies[k];
      if (body == nullptr) continue;
      if (!in_rink(stone_at(body))) {
        remove(k);
        continue;
      }
      const b2Vec2& v = body->GetLinearVelocity();
      if (v.x != 0.0f || v.y != 0.0f) return true;
    }
    return false;
  }
};

Simulator::Simulator() : world_(new World) {}

Simulator::~Simulator() { delete world_; }

ShotResult Simulator::simulate(const Position& before, int shot_num, const Shot& shot, int free_guard) {
  if (shot_num < 0 || shot_num >= kNumStones) throw std::out_of_range("shot number must be 0..15");
  World& w = *world_;
  // A fresh engine world per shot: the engine's internal orderings then depend
  // on this shot alone, so a shot always gives the same result.
  w.world = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
  for (int k = 0; k < kNumStones; ++k) {
    w.bodies[k] = nullptr;
    if (k == shot_num) {
      if (usable(shot))
        w.add(k, Stone{kDeliveryX, kDeliveryY}, capped_velocity(shot),
              shot.spin != 0 ? -kSpinRate : kSpinRate);
    } else if (usable(before[k])) {
      w.add(k, before[k], b2Vec2(0.0f, 0.0f), 0.0f);
    }
  }

  ShotResult result;
  w.apply_ice(0.5f * kIceStep);
  while (result.steps < kMaxSteps) {
    w.world->Step(kTimeStep, kVelocityIterations, kPositionIterations);
    ++result.steps;
    w.apply_ice(kIceStep);
    if (!w.look()) break;
  }

  for (int k = 0; k < kNumStones; ++k) {
    result.after[k] = Stone{};
    if (w.bodies[k] == nullptr) continue;
    const Stone s = stone_at(w.bodies[k]);
    if (in_play_area(s)) result.after[k] = s;
  }
  w.world.reset();
  for (b2Body*& body : w.bodies) body = nullptr;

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
