/*
 * Checks the code that turns stone positions, target rings and a candidate shot into planes of
 * floats for the network, cell by cell and with exact float comparison. Expected stone cells come
 * either from hand-written rectangles or from a slow disc test over the whole grid. The guarded
 * buffers start with a value that is neither 0.0 nor 1.0, so a write outside the intended planes
 * shows. The ring table is a global that has to be initialised before a position is built from it,
 * so the tests that build positions call the initialiser first.
 */
#include "search/input_planes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "tests/search/plane_test_util.h"

namespace {

using Cells = std::set<std::pair<int, int>>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kGuard = 0.25f;  // fills the planes around the one under test

// A plane with a guard plane on each side, so writes outside it show.
struct GuardedPlane {
  // Three planes in a row, all guard at first; the constructor then zeroes the middle one. This
  // initializer runs before the constructor body, so the storage exists when plane() is called
  // there.
  std::vector<float> floats = std::vector<float>(3 * kPlaneFloats, kGuard);
  GuardedPlane() { std::fill(plane(), plane() + kPlaneFloats, 0.0f); }
  float* plane() { return floats.data() + kPlaneFloats; }
  bool guards_intact() const {
    return plane_is(floats.data(), kGuard) && plane_is(floats.data() + 2 * kPlaneFloats, kGuard);
  }
};

// A struct, because a plain array cannot be returned by value. The initializer puts the stones at
// (0, 0), where they mark no cell, so a test sets just the stones it needs.
struct StoneList {
  float xy[kNumStones][2] = {};
};

StoneList single_stone(int index, float x, float y) {
  StoneList list;
  list.xy[index][0] = x;
  list.xy[index][1] = y;
  return list;
}

// The disc test over the whole grid, with no window: what draw_stones must
// mark for one stone. (This folder is built without FMA contraction.)
Cells full_grid_disc(float x, float y) {
  Cells cells;
  for (int i = 0; i < kGridRows; ++i) {
    for (int j = 0; j < kGridCols; ++j) {
      // Cell centres lie half a cell in: row 0 at y of about 3.082, column 0 at x of about 0.037.
      // The steps stay in float because the result is compared cell for cell, and other rounding
      // could move a cell near the rim to the other side.
      const float yc = (static_cast<float>(i) + 0.5f) * 0.06429687f + 3.05f;
      const float xc = (static_cast<float>(j) + 0.5f) * 0.07421875f;
      const float dy = y - yc;
      const float dx = x - xc;
      const float d = dy * dy + dx * dx;
      // The limit is about 0.145 squared, so a cell counts when its centre is within 0.145 of the
      // stone, rim included. A NaN or infinite distance fails the comparison, which leaves the set
      // empty.
      if (d <= 0.021024998f) cells.insert({i, j});
    }
  }
  return cells;
}

// Both ends are inclusive: rect(27, 29, 30, 33) has 3 rows of 4 columns, 12 cells.
Cells rect(int row0, int row1, int col0, int col1) {
  Cells cells;
  for (int i = row0; i <= row1; ++i)
    for (int j = col0; j <= col1; ++j) cells.insert({i, j});
  return cells;
}

// Takes `a` by value, so the caller's set stays as it was; cells in both sets appear once.
Cells join(Cells a, const Cells& b) {
  a.insert(b.begin(), b.end());
  return a;
}

struct DiscCase {
  const char* name;
  float x, y;
  Cells expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of the
// type. Failure messages then show the case name in place of raw bytes.
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

class DiscCells : public ::testing::TestWithParam<DiscCase> {};

TEST_P(DiscCells, MarksExactlyTheCoveredCellsAndNothingOutsideThePlane) {
  const DiscCase& c = GetParam();
  GuardedPlane g;
  const StoneList list = single_stone(5, c.x, c.y);
  draw_stones(list.xy, g.plane());
  EXPECT_EQ(marked_cells(g.plane()), c.expected);
  // A cell with some third value would be in neither count and leave the sum short of the plane
  // size.
  EXPECT_EQ(marked_cells(g.plane()).size() + std::count(g.plane(), g.plane() + kPlaneFloats, 0.0f),
            size_t{kPlaneFloats})
      << "cells hold only 0.0 or 1.0";
  EXPECT_TRUE(g.guards_intact());
}

// AtTheTee: x 2.375 is the border of columns 31 and 32, and y 4.88 is close to the centre of row
// 28. Three rows take four columns and the rows on either side take two, 12 + 2 + 2 = 16 cells.
// OnTheLowerEdge: column 28 is marked in row 0, where its squared distance is about 0.0143, but
// not in row 1, where it is about 0.0226.
INSTANTIATE_TEST_SUITE_P(
    Stones, DiscCells,
    ::testing::Values(DiscCase{"AtTheTee", 2.375f, 4.88f,
                               join(rect(27, 29, 30, 33), join(rect(26, 26, 31, 32), rect(30, 30, 31, 32)))},
                      DiscCase{"OnTheLeftEdge",
                               0.0f,
                               5.0f,
                               {{28, 0}, {29, 0}, {29, 1}, {30, 0}, {30, 1}, {31, 0}, {31, 1}, {32, 0}}},
                      DiscCase{"OnTheLowerEdge", 2.0f, 3.05f, join(rect(0, 0, 25, 28), rect(1, 1, 25, 27))},
                      DiscCase{"AbsentAtOrigin", 0.0f, 0.0f, {}},
                      DiscCase{"AbsentAtNegativeZero", -0.0f, 0.0f, {}},
                      DiscCase{"PresentButOffTheGrid", 1.0f, 0.0f, {}},
                      DiscCase{"FarAway", 1e30f, -1e30f, {}}, DiscCase{"NaN", kNaN, 5.0f, {}},
                      DiscCase{"Infinite", 2.0f, kInf, {}}, DiscCase{"MinusInfinite", -kInf, 5.0f, {}}),
    [](const ::testing::TestParamInfo<DiscCase>& info) { return std::string(info.param.name); });

// Discs over the far edges: only in-grid cells, with the guard planes (the
// next plane's row 0, the next row's column 0) untouched.
TEST(DrawStones, DiscsOverTheFarEdgesStayInTheirRowsAndColumns) {
  {
    GuardedPlane g;
    // The grid ends at y of about 11.28, so this centre lies just beyond it. Rows 127 and 126 have
    // centres 0.052 and 0.116 away in y and are reached; row 125, at 0.181, is not.
    const StoneList list = single_stone(0, 2.0f, 11.3f);
    draw_stones(list.xy, g.plane());
    const Cells cells = marked_cells(g.plane());
    ASSERT_FALSE(cells.empty());
    // The set is ordered by row first, so its last element has the highest row.
    EXPECT_EQ(cells.rbegin()->first, 127);
    for (const auto& cell : cells) EXPECT_GE(cell.first, 125);
    EXPECT_EQ(cells, full_grid_disc(2.0f, 11.3f));
    EXPECT_TRUE(g.guards_intact());
  }
  {
    GuardedPlane g;
    // The stone is inside the grid, but its disc extends to x 4.845, past the edge at 4.75. A
    // write at column 64 would land in column 0 of the next row, which the guards cannot see; the
    // comparison with the full-grid cells can.
    const StoneList list = single_stone(0, 4.7f, 6.0f);
    draw_stones(list.xy, g.plane());
    const Cells cells = marked_cells(g.plane());
    ASSERT_FALSE(cells.empty());
    // The set is not ordered by column, so the highest column has to be searched for.
    int last_col = 0;
    for (const auto& cell : cells) {
      EXPECT_GE(cell.second, 61);
      last_col = std::max(last_col, cell.second);
    }
    EXPECT_EQ(last_col, 63);
    EXPECT_EQ(cells, full_grid_disc(4.7f, 6.0f));
    EXPECT_TRUE(g.guards_intact());
  }
}

// The row and column window must hold every cell a disc can reach, wherever
// the stone lies, on the grid, across its edges or just beyond them.
TEST(DrawStones, WindowMarksTheSameCellsAsTheFullGridTest) {
  // The fixed seed repeats the same positions on every run with the same standard library. The
  // ranges go at least 0.4 past each edge, more than the disc radius, so some stones miss the grid
  // entirely.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> xs(-0.4f, 5.15f);
  std::uniform_real_distribution<float> ys(2.6f, 11.7f);
  for (int n = 0; n < 1500; ++n) {
    const float x = xs(gen);
    const float y = ys(gen);
    std::vector<float> plane(kPlaneFloats, 0.0f);
    const StoneList list = single_stone(n % kNumStones, x, y);
    draw_stones(list.xy, plane.data());
    const Cells cells = marked_cells(plane.data());
    ASSERT_EQ(cells, full_grid_disc(x, y)) << "stone at " << x << ", " << y;
    // These limits are the grid edges moved in by the radius, such as 4.75 - 0.145 = 4.605. A
    // whole disc has the area of about 13.8 cells, so the number of centres it covers varies
    // around that with its position.
    const bool wholly_inside = x >= 0.145f && x <= 4.605f && y >= 3.195f && y <= 11.135f;
    if (wholly_inside) {
      EXPECT_GE(cells.size(), 11u) << x << ", " << y;
      EXPECT_LE(cells.size(), 16u) << x << ", " << y;
    }
  }
}

TEST(DrawStones, AddsToWhatThePlaneHoldsAndOverlapsStayOne) {
  std::vector<float> plane(kPlaneFloats, 0.0f);
  plane[0] = 1.0f;  // earlier content is never cleared
  StoneList list;
  list.xy[0][0] = 2.375f, list.xy[0][1] = 4.88f;
  list.xy[9][0] = 2.40f, list.xy[9][1] = 4.90f;
  draw_stones(list.xy, plane.data());
  const Cells expected = join({{0, 0}}, join(full_grid_disc(2.375f, 4.88f), full_grid_disc(2.40f, 4.90f)));
  // marked_cells accepts exactly 1.0, so a cell that summed two overlapping stones to 2.0 would be
  // missing here.
  EXPECT_EQ(marked_cells(plane.data()), expected);
}

// Expected cell count and inclusive bounds of one ring plane. The bounds of planes 0 and 1 centre
// on row 28. Plane 2 extends 30 rows to row 58 and would reach row -2 on the other side, so it is
// cut off at row 0.
struct RingCase {
  int plane;
  size_t count;
  int row0, row1, col0, col1;
};
void PrintTo(const RingCase& c, std::ostream* os) { *os << "plane " << c.plane; }

class RingPlanes : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingPlanes, CountAndExtent) {
  const RingCase& c = GetParam();
  // The table is shared by the whole program, so each case spoils it first and does not depend on
  // which test ran before.
  std::fill(ring_planes, ring_planes + 3 * kPlaneFloats, 0.5f);  // stale content is cleared
  init_ring_planes();
  init_ring_planes();  // a second call gives the same table
  const float* plane = ring_planes + c.plane * kPlaneFloats;
  const Cells cells = marked_cells(plane);
  EXPECT_EQ(cells.size(), c.count);
  EXPECT_EQ(static_cast<size_t>(std::count(plane, plane + kPlaneFloats, 0.0f)), kPlaneFloats - c.count);
  // Start values outside the grid, so that an empty plane fails the comparisons below.
  int row0 = 999, row1 = -1, col0 = 999, col1 = -1;
  for (const auto& cell : cells) {
    row0 = std::min(row0, cell.first), row1 = std::max(row1, cell.first);
    col0 = std::min(col0, cell.second), col1 = std::max(col1, cell.second);
  }
  EXPECT_EQ(row0, c.row0);
  EXPECT_EQ(row1, c.row1);
  EXPECT_EQ(col0, c.col0);
  EXPECT_EQ(col1, c.col1);
  // Each ring holds the smaller ones.
  if (c.plane > 0) {
    // The planes are adjacent in order of size, so one plane back is the next smaller ring; plane
    // 0 has none before it.
    for (const auto& cell : marked_cells(plane - kPlaneFloats)) EXPECT_EQ(cells.count(cell), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Rings, RingPlanes,
                         ::testing::Values(RingCase{0, 372, 17, 39, 22, 41}, RingCase{1, 1226, 7, 49, 14, 49},
                                           RingCase{2, 2544, 0, 58, 5, 58}),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                           return "Ring" + std::to_string(info.param.plane);
                         });

// Buffer of all fifteen planes plus one guard plane, filled with a stale
// value so that missing writes show.
struct InputBuffer {
  std::vector<float> floats = std::vector<float>((kNumInputPlanes + 1) * kPlaneFloats, kGuard);
  float* planes() { return floats.data(); }
  const float* plane(int p) const { return floats.data() + p * kPlaneFloats; }
};

TEST(BuildPositionPlanes, SplitsStonesByIndexParityAndCopiesTheRings) {
  init_ring_planes();
  InputBuffer buffer;
  StoneList list;
  // The stones lie on a diagonal about 0.57 apart, more than twice the radius, so no two discs
  // share a cell and the even and odd sets are disjoint.
  for (int k = 0; k < kNumStones; ++k) {
    list.xy[k][0] = 0.3f + 0.27f * k;
    list.xy[k][1] = 3.2f + 0.5f * k;
  }
  list.xy[6][0] = 0.0f, list.xy[6][1] = 0.0f;  // one absent stone
  build_position_planes(list.xy, buffer.planes());

  Cells all, even, odd;
  for (int k = 0; k < kNumStones; ++k) {
    if (k == 6) continue;
    const Cells disc = full_grid_disc(list.xy[k][0], list.xy[k][1]);
    all = join(all, disc);
    Cells& side = k % 2 == 0 ? even : odd;
    side = join(side, disc);
  }
  EXPECT_EQ(marked_cells(buffer.plane(0)), all);
  EXPECT_EQ(marked_cells(buffer.plane(1)), even);
  EXPECT_EQ(marked_cells(buffer.plane(2)), odd);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(std::count(buffer.plane(p), buffer.plane(p) + kPlaneFloats, 0.0f) +
                  static_cast<long>(marked_cells(buffer.plane(p)).size()),
              kPlaneFloats)
        << "plane " << p << " is cleared before drawing";
  }
  for (int p = 3; p < 6; ++p) {
    EXPECT_TRUE(
        std::equal(buffer.plane(p), buffer.plane(p) + kPlaneFloats, ring_planes + (p - 3) * kPlaneFloats));
  }
  // The bound is inclusive to take in the guard plane. Planes 6 to 14 describe the shot and must
  // be left for fill_shot_planes.
  for (int p = 6; p <= kNumInputPlanes; ++p) EXPECT_TRUE(plane_is(buffer.plane(p), kGuard)) << p;
}

TEST(BuildPositionPlanes, OddStoneAloneShowsInPlanesZeroAndTwoOnly) {
  init_ring_planes();
  InputBuffer buffer;
  const StoneList list = single_stone(3, 2.375f, 4.88f);
  build_position_planes(list.xy, buffer.planes());
  EXPECT_EQ(marked_cells(buffer.plane(0)).size(), 16u);
  EXPECT_EQ(marked_cells(buffer.plane(2)), marked_cells(buffer.plane(0)));
  EXPECT_TRUE(plane_is(buffer.plane(1), 0.0f));
}

TEST(BuildPositionPlanes, SecondBuildShowsOnlyTheSecondPosition) {
  init_ring_planes();
  InputBuffer buffer;
  // The first stone has an even index and the second an odd one, so plane 1 has to go from holding
  // a disc back to all zeros.
  const StoneList first = single_stone(0, 1.0f, 5.0f);
  const StoneList second = single_stone(1, 3.5f, 8.0f);
  build_position_planes(first.xy, buffer.planes());
  build_position_planes(second.xy, buffer.planes());
  EXPECT_EQ(marked_cells(buffer.plane(0)), full_grid_disc(3.5f, 8.0f));
  EXPECT_TRUE(plane_is(buffer.plane(1), 0.0f));
  EXPECT_EQ(marked_cells(buffer.plane(2)), full_grid_disc(3.5f, 8.0f));
}

struct RampCase {
  const char* name;
  float param;
  float plain, low, high, mid;  // the parameter itself and its three ramps
};
void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }

class ShotPlanes : public ::testing::TestWithParam<RampCase> {};

TEST_P(ShotPlanes, UAndVRampsAndSpin) {
  const RampCase& c = GetParam();
  for (int spin : {0, 1, 2, -1}) {
    InputBuffer buffer;
    // v is the mirror image of u, so swapping the two arguments shows in the u planes, except at
    // 0.5 where they are equal.
    fill_shot_planes(c.param, 1.0f - c.param, spin, buffer.planes());
    const float ramps[4] = {c.plain, c.low, c.high, c.mid};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(plane_is(buffer.plane(6 + k), ramps[k])) << "u plane " << 6 + k;
    // Just the value 1 sets the spin plane; 0, 2 and -1 must all clear it.
    EXPECT_TRUE(plane_is(buffer.plane(14), spin == 1 ? 1.0f : 0.0f)) << "spin " << spin;
    for (int p = 0; p < 6; ++p) EXPECT_TRUE(plane_is(buffer.plane(p), kGuard)) << p;
    EXPECT_TRUE(plane_is(buffer.plane(kNumInputPlanes), kGuard));
  }
}

TEST_P(ShotPlanes, VRampsMatchTheURamps) {
  const RampCase& c = GetParam();
  InputBuffer buffer;
  fill_shot_planes(0.0f, c.param, 0, buffer.planes());
  const float ramps[4] = {c.plain, c.low, c.high, c.mid};
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(plane_is(buffer.plane(10 + k), ramps[k])) << "v plane " << 10 + k;
}

INSTANTIATE_TEST_SUITE_P(Ramps, ShotPlanes,
                         ::testing::Values(RampCase{"Zero", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                                           RampCase{"Quarter", 0.25f, 0.25f, 0.5f, 0.0f, 0.0f},
                                           RampCase{"Half", 0.5f, 0.5f, 1.0f, 0.0f, 0.5f},
                                           RampCase{"ThreeQuarters", 0.75f, 0.75f, 1.0f, 0.5f, 1.0f},
                                           RampCase{"One", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<RampCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
