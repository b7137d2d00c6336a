/*
 * Turns the stored records of one shot into simulator positions, filtering by shot and then
 * copying the earlier stones.
 */
#include "training/eval/eval_positions.h"

#include <cmath>

namespace eval {

std::vector<sim::Position> positions_at_shot(const selfplay::RecordFile& file, int shot_num, int limit) {
  std::vector<sim::Position> out;
  for (const selfplay::Record& record : file.records) {
    if (record.shot != shot_num) continue;
    if (limit > 0 && static_cast<int>(out.size()) >= limit) break;
    sim::Position position;
    for (int k = 0; k < shot_num; ++k) {
      // before holds x, y pairs, so stone 3 is read from elements 6 and 7.
      const sim::Stone s{record.before[2 * k], record.before[2 * k + 1]};
      if (std::isfinite(s.x) && std::isfinite(s.y) && sim::in_rink(s)) position[k] = s;
    }
    out.push_back(position);
  }
  return out;
}

}  // namespace eval
