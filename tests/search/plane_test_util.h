#pragma once

#include <set>
#include <utility>

#include "search/input_planes.h"

// (row, column) of every cell of one plane that holds 1.0.
inline std::set<std::pair<int, int>> marked_cells(const float* plane) {
  std::set<std::pair<int, int>> cells;
  for (int i = 0; i < kGridRows; ++i) {
    for (int j = 0; j < kGridCols; ++j) {
      if (plane[i * kGridCols + j] == 1.0f) cells.insert({i, j});
    }
  }
  return cells;
}

// True when every cell of the plane holds `value`.
inline bool plane_is(const float* plane, float value) {
  for (int k = 0; k < kPlaneFloats; ++k) {
    if (!(plane[k] == value)) return false;
  }
  return true;
}
