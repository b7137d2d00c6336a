#include "sim/stone_world.h"

#include "sim/engine_access.h"
#include "sim/ice.h"

namespace sim {
namespace {

constexpr float kTimeStep = 0.001f;
constexpr int kVelocityIterations = 10;
constexpr int kPositionIterations = 10;

// Stones this far apart cannot touch at the start of a step, whatever the
// rounding of the engine's own test (centre distance <= two radii).
constexpr float kClearDistance = 2.0f * kStoneRadius + 1e-3f;

// The engine's sleep tolerances, squared as its island solver squares them.
constexpr float kLinearSleepSquared = b2_linearSleepTolerance * b2_linearSleepTolerance;
constexpr float kAngularSleepSquared = b2_angularSleepTolerance * b2_angularSleepTolerance;

// The bounding box the engine computes for a stone centred at `c`.
b2AABB box(const b2Vec2& c) {
  b2AABB aabb;
  aabb.lowerBound.Set(c.x - kStoneRadius, c.y - kStoneRadius);
  aabb.upperBound.Set(c.x + kStoneRadius, c.y + kStoneRadius);
  return aabb;
}

int index_of(b2Body* body) { return static_cast<int>(body->GetUserData().pointer); }

}  // namespace

void StoneWorld::start() {
  world_ = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
  for (StoneState& s : stones_) s = StoneState{};
  steps_ = 0;
  engine_steps_ = 0;
}

void StoneWorld::add(int k, const Stone& at, const b2Vec2& velocity, float spin) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(at.x, at.y);
  def.linearVelocity = velocity;
  def.angularVelocity = spin;
  def.userData.pointer = static_cast<uintptr_t>(k);
  b2CircleShape shape;
  shape.m_radius = kStoneRadius;
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.density = 10.0f;
  fixture.friction = 0.5f;
  fixture.restitution = 1.0f;
  fixture.restitutionThreshold = 1.0f;

  StoneState& s = stones_[k];
  s.body = world_->CreateBody(&def);
  s.proxy = engine_access::proxy(s.body->CreateFixture(&fixture));
  read_body(s);
}

void StoneWorld::read_body(StoneState& s) {
  s.c = s.body->GetWorldCenter();
  s.a = s.body->GetAngle();
  s.v = s.body->GetLinearVelocity();
  s.w = s.body->GetAngularVelocity();
  s.sleep_time = engine_access::sleep_time(s.body);
  s.awake = s.body->IsAwake();
  s.coasted = false;
  s.box_settled = false;
}

void StoneWorld::finish() {
  world_.reset();
  for (StoneState& s : stones_) s = StoneState{};
}

void StoneWorld::apply_ice(float amount) {
  for (StoneState& s : stones_) {
    if (s.body == nullptr) continue;
    if (s.v.x == 0.0f && s.v.y == 0.0f) {
      // What slow_down does to a stone at rest, without its square root.
      s.v.SetZero();
      s.w = 0.0f;
    } else {
      slow_down(s.v, s.w, amount);
    }
  }
  stored_ = false;
}

bool StoneWorld::look() {
  for (int k = 0; k < kNumStones; ++k) {
    const StoneState& s = stones_[k];
    if (s.body == nullptr) continue;
    if (!in_rink(stone(k))) {
      world_->DestroyBody(s.body);
      stones_[k] = StoneState{};
      continue;
    }
    if (s.v.x != 0.0f || s.v.y != 0.0f) return true;
  }
  return false;
}

void StoneWorld::step() {
  if (coasting_ && steps_ > 0 && can_coast()) {
    coast();
  } else {
    if (!stored_) store();
    world_->Step(kTimeStep, kVelocityIterations, kPositionIterations);
    load();
    ++engine_steps_;
  }
  ++steps_;
}

b2ContactManager& StoneWorld::contact_manager() {
  // The world is ours and not const; the engine only hands out a const view.
  return const_cast<b2ContactManager&>(world_->GetContactManager());
}

// A step coasts when no awake stone touches another one, or will at the
// engine's contact update that opens the step.
bool StoneWorld::can_coast() {
  b2BroadPhase& broad_phase = contact_manager().m_broadPhase;
  for (b2Contact* c = world_->GetContactList(); c != nullptr; c = c->GetNext()) {
    b2Body* a = c->GetFixtureA()->GetBody();
    b2Body* b = c->GetFixtureB()->GetBody();
    if (!a->IsAwake() && !b->IsAwake()) continue;  // the engine leaves it alone
    if (c->IsTouching()) return false;
    const StoneState& sa = stones_[index_of(a)];
    const StoneState& sb = stones_[index_of(b)];
    if (!broad_phase.TestOverlap(sa.proxy->proxyId, sb.proxy->proxyId)) continue;  // to be destroyed
    if ((sb.c - sa.c).LengthSquared() <= kClearDistance * kClearDistance) return false;
  }
  return true;
}

// What b2World::Step does when every awake stone is an island of its own:
// drop contacts whose boxes parted, integrate, let resting stones fall
// asleep, move the broad-phase boxes and look for new pairs.
void StoneWorld::coast() {
  b2ContactManager& contacts = contact_manager();
  b2BroadPhase& broad_phase = contacts.m_broadPhase;
  for (b2Contact* c = world_->GetContactList(); c != nullptr;) {
    b2Contact* next = c->GetNext();
    b2Body* a = c->GetFixtureA()->GetBody();
    b2Body* b = c->GetFixtureB()->GetBody();
    if ((a->IsAwake() || b->IsAwake()) &&
        !broad_phase.TestOverlap(stones_[index_of(a)].proxy->proxyId, stones_[index_of(b)].proxy->proxyId))
      contacts.Destroy(c);
    c = next;
  }

  constexpr float h = kTimeStep;
  bool solved[kNumStones] = {};
  for (int k = 0; k < kNumStones; ++k) {
    StoneState& s = stones_[k];
    if (s.body == nullptr || !s.awake) continue;
    solved[k] = true;
    // No gravity, force or damping: the engine's velocity update only turns
    // a negative zero positive.
    b2Vec2 v(s.v.x + 0.0f, s.v.y + 0.0f);
    float w = s.w + 0.0f;
    const b2Vec2 translation = h * v;
    if (b2Dot(translation, translation) > b2_maxTranslationSquared)
      v *= b2_maxTranslation / translation.Length();
    const float rotation = h * w;
    if (rotation * rotation > b2_maxRotationSquared) w *= b2_maxRotation / b2Abs(rotation);
    s.c0 = s.c;
    s.a0 = s.a;
    s.c += h * v;
    s.a += h * w;
    s.v = v;
    s.w = w;
    s.coasted = true;
    if (w * w > kAngularSleepSquared || b2Dot(v, v) > kLinearSleepSquared) {
      s.sleep_time = 0.0f;
    } else {
      s.sleep_time += h;
      if (s.sleep_time >= b2_timeToSleep) {
        s.body->SetAwake(false);
        s.awake = false;
        s.sleep_time = 0.0f;
        s.v.SetZero();
        s.w = 0.0f;
      }
    }
  }

  for (b2Body* body = world_->GetBodyList(); body != nullptr; body = body->GetNext()) {
    const int k = index_of(body);
    if (!solved[k]) continue;
    StoneState& s = stones_[k];
    // Once the box of a resting stone has been synchronised in place, doing
    // it again changes nothing.
    const bool resting = s.c0 == s.c;
    if (resting && s.box_settled) continue;
    s.box_settled = resting;
    const b2AABB from = box(s.awake ? s.c0 : s.c);
    const b2AABB to = box(s.c);
    s.proxy->aabb.Combine(from, to);
    broad_phase.MoveProxy(s.proxy->proxyId, s.proxy->aabb, to.GetCenter() - from.GetCenter());
  }
  contacts.FindNewContacts();
  stored_ = false;
}

void StoneWorld::load() {
  for (StoneState& s : stones_) {
    if (s.body != nullptr) read_body(s);
  }
  stored_ = true;
}

void StoneWorld::store() {
  for (StoneState& s : stones_) {
    if (s.body == nullptr) continue;
    if (s.coasted) {
      b2Sweep& sweep = engine_access::sweep(s.body);
      sweep.c0 = s.c0;
      sweep.c = s.c;
      sweep.a0 = s.a0;
      sweep.a = s.a;
      b2Transform& xf = engine_access::transform(s.body);
      xf.q.Set(sweep.a);
      xf.p = sweep.c - b2Mul(xf.q, sweep.localCenter);
      engine_access::sleep_time(s.body) = s.sleep_time;
      s.coasted = false;
    }
    s.body->SetLinearVelocity(s.v);
    s.body->SetAngularVelocity(s.w);
  }
  stored_ = true;
}

}  // namespace sim
