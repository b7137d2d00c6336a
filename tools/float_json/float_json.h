#pragma once
// JSON whose numbers are single-precision floats: nlohmann's writer then
// prints each in the shortest form that reads back to the same float, so
// printed positions and shots round-trip the simulator's values. Keys keep
// the order they are written in.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace float_json {

using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

}  // namespace float_json
