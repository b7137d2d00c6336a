/*
 * Turns one line of JSON text into one JSON reply. answer_line parses the text and hands it to
 * answer, which reads the fields through small checking helpers, runs the simulator and builds the
 * reply. A helper throws BadRequest at the first field it refuses, and answer_line makes an
 * "error" object of it, so the first problem found is the one reported. Nothing here is kept from
 * one line to the next except the caller's simulator.
 */
#include "tools/curling_sim/request.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>

#include "tools/curling_sim/line_reader.h"
#include "tools/float_json/float_json.h"
#include "tools/float_json/stones_json.h"

namespace sim {
namespace {

using Json = float_json::Json;

struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whole numbers pass too and are rounded to float, so 16777217 is read as 16777216.
float number(const Json& j, const std::string& what) {
  if (!j.is_number()) throw BadRequest(what + " must be a number");
  const float value = j.get<float>();
  if (!std::isfinite(value)) throw BadRequest(what + " must be a finite number");
  return value;
}

std::int64_t integer(const Json& j, const std::string& what, std::int64_t low, std::int64_t high) {
  // The type comes from how the number is written: 3 passes, 3.0 is refused.
  if (!j.is_number_integer()) throw BadRequest(what + " must be an integer");
  // Tested before the signed conversion, which would turn 18446744073709551615 into -1. `high`
  // must not be negative, since the cast here would make it huge.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(high))
    throw BadRequest(what + " is out of range");
  const std::int64_t value = j.get<std::int64_t>();
  if (value < low || value > high) throw BadRequest(what + " is out of range");
  return value;
}

// The reference points into `request` and is valid only as long as that object lives.
const Json& field(const Json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end()) throw BadRequest(std::string("missing \"") + name + "\"");
  return *it;
}

Position read_stones(const Json& j) {
  if (!j.is_array() || j.size() != kNumStones) throw BadRequest("\"stones\" must hold 16 [x, y] pairs");
  Position position;
  for (int k = 0; k < kNumStones; ++k) {
    const Json& pair = j[k];
    if (!pair.is_array() || pair.size() != 2) throw BadRequest("\"stones\" must hold 16 [x, y] pairs");
    position[k] = Stone{number(pair[0], "a stone coordinate"), number(pair[1], "a stone coordinate")};
  }
  return position;
}

Shot read_shot(const Json& j) {
  if (!j.is_object()) throw BadRequest("\"shot\" must be an object");
  Shot shot;
  shot.vx = number(field(j, "vx"), "\"vx\"");
  shot.vy = number(field(j, "vy"), "\"vy\"");
  shot.spin = static_cast<int>(integer(field(j, "spin"), "\"spin\"", 0, 1));
  return shot;
}

Json answer(const Json& request, Simulator& simulator) {
  if (!request.is_object()) throw BadRequest("a line must be a JSON object");
  const Position before = read_stones(field(request, "stones"));
  // Without a shot the other fields are not looked at, so a bad "seed" or "noise" goes unreported
  // here.
  if (!request.contains("shot")) return Json{{"score", score(before)}};

  const int shot_num =
      static_cast<int>(integer(field(request, "shot_num"), "\"shot_num\"", 0, kNumStones - 1));
  const Shot asked = read_shot(request["shot"]);
  float sigma[2] = {0.0f, 0.0f};
  if (request.contains("noise")) {
    const Json& noise = request["noise"];
    if (!noise.is_array() || noise.size() != 2) throw BadRequest("\"noise\" must be [sigma1, sigma2]");
    for (int i = 0; i < 2; ++i) {
      sigma[i] = number(noise[i], "a noise deviation");
      if (sigma[i] < 0.0f || sigma[i] > kMaxNoiseSigma)
        throw BadRequest("a noise deviation must be from 0 to 100");
    }
  }
  std::uint32_t seed = 0;
  if (request.contains("seed"))
    seed = static_cast<std::uint32_t>(
        integer(request["seed"], "\"seed\"", 0, std::numeric_limits<std::uint32_t>::max()));
  int free_guard = 5;
  if (request.contains("free_guard"))
    free_guard = static_cast<int>(integer(request["free_guard"], "\"free_guard\"", 0, kNumStones));

  Shot thrown = asked;
  // With both deviations zero the shot is thrown exactly as asked and the seed has no effect.
  // Otherwise the generator starts afresh from the seed for each request, so repeating a line
  // repeats its noise.
  if (sigma[0] > 0.0f || sigma[1] > 0.0f) {
    std::mt19937 rng(seed);
    thrown = apply_noise(asked, sigma[0], sigma[1], rng);
  }
  const ShotResult result = simulator.simulate(before, shot_num, thrown, free_guard);
  // "thrown" is the shot after noise, which can differ from the one in the request.
  return Json{{"stones", float_json::stones_json(result.after)},
              {"foul", result.foul},
              {"steps", result.steps},
              {"score", score(result.after)},
              {"thrown", Json{{"vx", thrown.vx}, {"vy", thrown.vy}, {"spin", thrown.spin}}}};
}

}  // namespace

std::string answer_line(const std::string& line, Simulator& simulator) {
  Json reply;
  try {
    reply = answer(Json::parse(line), simulator);
  } catch (const Json::parse_error&) {
    // The parser itself throws this for a literal beyond float's range, such as 1e39.
    reply = Json{{"error", "not valid JSON"}};
  } catch (const Json::out_of_range&) {
    reply = Json{{"error", "a number is out of range"}};
  } catch (const BadRequest& e) {
    reply = Json{{"error", e.what()}};
  }
  return reply.dump();
}

std::string too_long_line_answer() {
  return Json{{"error", "a line is longer than " + std::to_string(kMaxLineBytes) + " bytes"}}.dump();
}

}  // namespace sim
