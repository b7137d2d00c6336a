#pragma once
// A position as JSON: its sixteen stones as [x, y] pairs, in stone order
// (an absent stone as [0, 0]).
#include "sim/simulator.h"
#include "tools/float_json/float_json.h"

namespace float_json {

inline Json stones_json(const sim::Position& position) {
  Json stones = Json::array();
  for (const sim::Stone& s : position) stones.push_back(Json::array({s.x, s.y}));
  return stones;
}

}  // namespace float_json
