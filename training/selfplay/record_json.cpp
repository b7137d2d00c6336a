/*
 * Turns one record into a single line of JSON. The flat coordinate arrays become lists of [x, y]
 * pairs, the asked and thrown shots become small objects, and the policy index is looked up in the
 * parsed mix to give a name.
 */
#include "training/selfplay/record_json.h"

#include "tools/float_json/float_json.h"

namespace selfplay {

namespace {

using float_json::Json;

// Reads 32 floats, x and y in turn for each of the 16 stones, and keeps the stone order.
Json stones_json(const float* xy) {
  Json stones = Json::array();
  for (int k = 0; k < 16; ++k) stones.push_back(Json::array({xy[2 * k], xy[2 * k + 1]}));
  return stones;
}

Json shot_json(float vx, float vy, int32_t spin) { return Json{{"vx", vx}, {"vy", vy}, {"spin", spin}}; }

}  // namespace

std::string record_json(const Record& r, const std::vector<PolicyEntry>& policies) {
  // An index outside the list on either side must not reach the lookup below.
  const bool known = r.policy >= 0 && static_cast<size_t>(r.policy) < policies.size();
  // The foul flag is compared with zero so that it prints as true or false and not as a number.
  const Json line{{"end", r.end},
                  {"shot", r.shot},
                  {"before", stones_json(r.before)},
                  {"candidate", Json::array({r.u, r.v, r.spin})},
                  {"asked", shot_json(r.asked_vx, r.asked_vy, r.asked_spin)},
                  {"thrown", shot_json(r.thrown_vx, r.thrown_vy, r.thrown_spin)},
                  {"after", stones_json(r.after)},
                  {"foul", r.foul != 0},
                  {"end_score", r.end_score},
                  {"label", r.label},
                  {"policy", known ? policies[static_cast<size_t>(r.policy)].name : std::string("?")}};
  // A network folder's name need not be UTF-8; its bad bytes are replaced
  // rather than thrown about.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace selfplay
