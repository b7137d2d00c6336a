#pragma once

#include <box2d/box2d.h>

// Box2D keeps a few members private that the coasting steps of StoneWorld
// must read and write exactly as the engine's own island solver does. An
// explicit template instantiation may name private members; the friend
// function it defines hands out the member pointer.
namespace sim::engine_access {

template <typename Tag, typename Tag::type Member>
struct Grant {
  friend typename Tag::type member(Tag) { return Member; }
};

struct SleepTime {
  using type = float b2Body::*;
  friend type member(SleepTime);
};
struct Sweep {
  using type = b2Sweep b2Body::*;
  friend type member(Sweep);
};
struct BodyTransform {
  using type = b2Transform b2Body::*;
  friend type member(BodyTransform);
};
struct Proxies {
  using type = b2FixtureProxy* b2Fixture::*;
  friend type member(Proxies);
};

template struct Grant<SleepTime, &b2Body::m_sleepTime>;
template struct Grant<Sweep, &b2Body::m_sweep>;
template struct Grant<BodyTransform, &b2Body::m_xf>;
template struct Grant<Proxies, &b2Fixture::m_proxies>;

inline float& sleep_time(b2Body* body) { return body->*member(SleepTime{}); }
inline b2Sweep& sweep(b2Body* body) { return body->*member(Sweep{}); }
inline b2Transform& transform(b2Body* body) { return body->*member(BodyTransform{}); }
inline b2FixtureProxy* proxy(b2Fixture* fixture) { return fixture->*member(Proxies{}); }

}  // namespace sim::engine_access
