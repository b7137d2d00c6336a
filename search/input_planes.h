#pragma once

#include <cstdint>

// The grid laid over the scoring end of the sheet, and the fifteen input
// planes a network sees: 0-2 stones (all, even index, odd index), 3-5 the
// house rings, 6-14 the candidate shot.
constexpr int32_t kGridRows = 128;
constexpr int32_t kGridCols = 64;
constexpr int32_t kPlaneFloats = kGridRows * kGridCols;
constexpr int32_t kNumInputPlanes = 15;
constexpr int32_t kNumStones = 16;
// Planes 0-5 show the position, planes 6-14 are uniform and show the shot.
constexpr int32_t kNumPositionPlanes = 6;
constexpr int32_t kNumShotPlanes = kNumInputPlanes - kNumPositionPlanes;
// The first of the three ring planes, the last position planes.
constexpr int32_t kFirstRingPlane = 3;

// Planes 3, 4 and 5, filled by init_ring_planes().
extern float ring_planes[3 * kPlaneFloats];

void init_ring_planes();
// Sets to 1.0 the cells of `plane` whose centres the present stones cover.
void draw_stones(const float stones[kNumStones][2], float* plane);
// Writes planes 0 to 5 at `planes`.
void build_position_planes(const float stones[kNumStones][2], float* planes);
// The values of the uniform planes 6 to 14 for candidate (u, v, spin).
void shot_plane_values(float u, float v, int spin, float values[kNumShotPlanes]);
// Writes planes 6 to 14 at `planes`.
void fill_shot_planes(float u, float v, int spin, float* planes);
