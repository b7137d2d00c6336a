#pragma once

#include <cstdint>

// The match as the server reported it. All zero at program start.
struct GameState {
  int32_t shot_num_ = 0;
  int32_t cur_end_ = 0;
  int32_t last_end_ = 0;
  int32_t score_[10] = {};
  bool second_to_move_ = false;
  float stones_[16][2] = {};  // x then y; (0, 0) is a stone not in play
};
