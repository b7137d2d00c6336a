#include "search/input_planes.h"

#include <algorithm>
#include <cmath>

float ring_planes[3 * kPlaneFloats];

namespace {

// Single-precision constants of the grid. The float literals below are the
// values the arithmetic must use; the order of operations is part of the
// contract (boundary cells depend on the rounding), so this file is built
// without floating-point contraction.
constexpr float kRowHeight = 0.06429687f;
constexpr float kColWidth = 0.07421875f;
constexpr float kGridStartY = 3.05f;
constexpr float kHalfRow = 0.032148436f;
constexpr float kHalfCol = 0.037109375f;
constexpr float kTeeX = 2.375f;
constexpr float kTeeY = 4.88f;
constexpr float kStoneRadius = 0.145f;
constexpr float kStoneRadiusSq = kStoneRadius * kStoneRadius;
constexpr float kRingRadiusSq[3] = {0.755f * 0.755f, 1.365f * 1.365f, 1.975f * 1.975f};

bool is_absent(float x, float y) { return x == 0.0f && y == 0.0f; }

// Index of the row or column a coordinate falls into, truncated toward zero.
// Far-off (or non-finite) values are clamped first so the conversion to int
// stays defined; any value beyond the clamp gives the same window as the
// clamp itself: empty above the grid, the first cells below it, where no
// distance test can succeed.
int32_t cell_index(float scaled) {
  if (!(scaled > -64.0f)) return -64;  // also catches NaN
  if (scaled > 1024.0f) return 1024;
  return static_cast<int32_t>(scaled);
}

void draw_one_stone(float x, float y, float* plane) {
  const int32_t r = cell_index((y - kGridStartY) / kRowHeight);
  const int32_t q = cell_index(x / kColWidth);
  const int32_t row_first = std::max(0, r - 3);
  const int32_t row_last = std::min(row_first + 6, kGridRows - 1);
  const int32_t col_first = std::max(0, q - 2);
  const int32_t col_last = std::min(col_first + 4, kGridCols - 1);
  for (int32_t i = row_first; i <= row_last; ++i) {
    const float yc = (static_cast<float>(i) + 0.5f) * kRowHeight + kGridStartY;
    const float dy = y - yc;
    for (int32_t j = col_first; j <= col_last; ++j) {
      const float xc = (static_cast<float>(j) + 0.5f) * kColWidth;
      const float dx = x - xc;
      const float d = dy * dy + dx * dx;
      if (d <= kStoneRadiusSq) plane[i * kGridCols + j] = 1.0f;
    }
  }
}

void fill_plane(float* plane, float value) { std::fill(plane, plane + kPlaneFloats, value); }

}  // namespace

void init_ring_planes() {
  std::fill(ring_planes, ring_planes + 3 * kPlaneFloats, 0.0f);
  for (int32_t i = 0; i < kGridRows; ++i) {
    const float dy = ((static_cast<float>(i) * kRowHeight + kGridStartY) + kHalfRow) - kTeeY;
    for (int32_t j = 0; j < kGridCols; ++j) {
      const float dx = (static_cast<float>(j) * kColWidth + kHalfCol) - kTeeX;
      const float d = dx * dx + dy * dy;
      for (int32_t k = 0; k < 3; ++k) {
        if (d < kRingRadiusSq[k]) ring_planes[k * kPlaneFloats + i * kGridCols + j] = 1.0f;
      }
    }
  }
}

void draw_stones(const float stones[kNumStones][2], float* plane) {
  for (int32_t k = 0; k < kNumStones; ++k) {
    if (!is_absent(stones[k][0], stones[k][1])) draw_one_stone(stones[k][0], stones[k][1], plane);
  }
}

void build_position_planes(const float stones[kNumStones][2], float* planes) {
  std::fill(planes, planes + 3 * kPlaneFloats, 0.0f);
  draw_stones(stones, planes);
  float parity_list[kNumStones][2];
  for (int32_t parity = 0; parity < 2; ++parity) {
    for (int32_t k = 0; k < kNumStones; ++k) {
      const bool keep = k % 2 == parity;
      parity_list[k][0] = keep ? stones[k][0] : 0.0f;
      parity_list[k][1] = keep ? stones[k][1] : 0.0f;
    }
    draw_stones(parity_list, planes + (1 + parity) * kPlaneFloats);
  }
  std::copy(ring_planes, ring_planes + 3 * kPlaneFloats, planes + 3 * kPlaneFloats);
}

void shot_plane_values(float u, float v, int spin, float values[kNumShotPlanes]) {
  const float u2 = u + u;
  const float v2 = v + v;
  values[0] = u;
  values[1] = std::min(1.0f, u2);
  values[2] = std::max(0.0f, u2 - 1.0f);
  values[3] = std::min(1.0f, std::max(0.0f, u2 - 0.5f));
  values[4] = v;
  values[5] = std::min(1.0f, v2);
  values[6] = std::max(0.0f, v2 - 1.0f);
  values[7] = std::min(1.0f, std::max(0.0f, v2 - 0.5f));
  values[8] = spin == 1 ? 1.0f : 0.0f;
}

void fill_shot_planes(float u, float v, int spin, float* planes) {
  float values[kNumShotPlanes];
  shot_plane_values(u, v, spin, values);
  for (int32_t p = 0; p < kNumShotPlanes; ++p)
    fill_plane(planes + (kNumPositionPlanes + p) * kPlaneFloats, values[p]);
}
