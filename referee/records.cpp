/*
 * Sums each seat's points over the ends played, 0 before any.
 */
#include "referee/records.h"

namespace referee {

std::array<int, 2> Scoreboard::total() const {
  std::array<int, 2> sum{};
  for (const std::array<int, 2>& e : end_points) {
    sum[0] += e[0];
    sum[1] += e[1];
  }
  return sum;
}

}  // namespace referee
