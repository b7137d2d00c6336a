#pragma once
// The positions of a per-shot test, taken from a self-play record file.
#include <vector>

#include "sim/simulator.h"
#include "training/records/record_format.h"

namespace eval {

// The `before` stones of the records whose shot is `shot_num`, in file
// order, at most `limit` of them (all when limit <= 0). Stones that could not
// be on the sheet yet (index shot_num and above), that are not finite or that
// lie outside the rink are taken as not in play, as the simulator takes them,
// so every chooser sees the same position.
std::vector<sim::Position> positions_at_shot(const selfplay::RecordFile& file, int shot_num, int limit);

}  // namespace eval
