#include "forward_cnn/max_pooling_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A 4 x 4 plane with the value 10 * row + column.
std::vector<float> ramp_plane() {
  std::vector<float> plane(16);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) plane[y * 4 + x] = static_cast<float>(10 * y + x);
  }
  return plane;
}

TEST(MaxPoolingLayer, ConstructorComputesPaddedSizes) {
  MaxPoolingLayer layer(2, 4, 5, 2, 3, 3, 3, 2, 2, 1, 0);
  EXPECT_EQ(layer.padded_h_, 4 + 2 + 3 - 1);
  EXPECT_EQ(layer.padded_w_, 5 + 0 + 2 - 1);
}

TEST(MaxPoolingLayer, TwoByTwoStrideTwoGivesQuarterMaxima) {
  MaxPoolingLayer layer(1, 4, 4, 1, 2, 2, 2, 2, 2, 0, 0);
  const std::vector<float> input = ramp_plane();
  std::vector<float> output(4);
  layer.forward(input.data(), output.data());
  EXPECT_EQ(output, (std::vector<float>{11, 13, 31, 33}));
}

TEST(MaxPoolingLayer, BorderCountsAsMinusOneMillion) {
  // 3 x 3 windows, stride 2, border 1 on a 4 x 4 plane (2 * 2 <= 4 + 2 - 1):
  // windows start at -1, 1 and 3 in each direction, so the first one covers
  // one border row and column and the last covers input row/column 3 and two
  // border rows/columns. Inputs below -1e6 show the border's value.
  MaxPoolingLayer layer(1, 4, 4, 1, 3, 3, 3, 3, 2, 1, 1);
  std::vector<float> input = ramp_plane();
  std::vector<float> output(9);
  layer.forward(input.data(), output.data());
  EXPECT_EQ(output, (std::vector<float>{11, 13, 13, 31, 33, 33, 31, 33, 33}));

  std::fill(input.begin(), input.end(), -2e6f);
  layer.forward(input.data(), output.data());
  for (float v : output) EXPECT_EQ(v, -1000000.0f);
}

TEST(MaxPoolingLayer, NotANumberNeverReachesTheOutput) {
  MaxPoolingLayer layer(1, 2, 2, 1, 1, 1, 2, 2, 1, 0, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][4] = {{nan, 3, -1, 2}, {-1, nan, 5, nan}, {nan, nan, nan, nan}};
  const float expected[] = {3, 5, -1000000.0f};
  for (int i = 0; i < 3; ++i) {
    float output = 0;
    layer.forward(cases[i], &output);
    EXPECT_EQ(output, expected[i]) << "case " << i;
  }
}

TEST(MaxPoolingLayer, ProcessesNumOutputPlanesInOrder) {
  // num_input_ says 5 but only num_output_ = 2 planes are read and written.
  MaxPoolingLayer layer(5, 2, 2, 2, 1, 1, 2, 2, 2, 0, 0);
  const float input[] = {1, 2, 3, 4, -5, -6, -7, -8, 100};
  float output[3] = {0, 0, 42};
  layer.forward(input, output);
  EXPECT_EQ(output[0], 4);
  EXPECT_EQ(output[1], -5);
  EXPECT_EQ(output[2], 42);
}

}  // namespace
