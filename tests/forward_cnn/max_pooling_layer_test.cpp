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

TEST(MaxPoolingLayer, OnlyAStrictlyGreaterValueReplacesTheMaximum) {
  // One 2 x 2 window, scanned row by row. NaN never wins; of two equal
  // zeros the first one seen stays.
  MaxPoolingLayer layer(1, 2, 2, 1, 1, 1, 2, 2, 1, 0, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float window[4];
    float expected;
    bool negative;
  };
  const Case cases[] = {{{nan, 3, -1, 2}, 3, false},
                        {{-1, nan, 5, nan}, 5, false},
                        {{nan, nan, nan, nan}, -1000000.0f, true},
                        {{-0.0f, 0.0f, -5, -5}, 0.0f, true},
                        {{-5, 0.0f, -0.0f, -5}, 0.0f, false}};
  for (const Case& c : cases) {
    float output = 42;
    layer.forward(c.window, &output);
    EXPECT_EQ(output, c.expected) << c.window[0] << " " << c.window[1] << " " << c.window[2] << " "
                                  << c.window[3];
    EXPECT_EQ(std::signbit(output), c.negative) << c.window[0] << " " << c.window[1];
  }
}

TEST(MaxPoolingLayer, OverlappingWindowsWithStrideOne) {
  // 3 x 3 windows, stride 1, border 1 on a 3 x 4 plane: every output is the
  // maximum of its neighbourhood.
  MaxPoolingLayer layer(1, 3, 4, 1, 3, 4, 3, 3, 1, 1, 1);
  const float input[] = {5, 1, 0, 2,  //
                         0, 0, 0, 0,  //
                         1, 0, 9, 0};
  float output[12];
  layer.forward(input, output);
  const float expected[] = {5, 5, 2, 2,  //
                            5, 9, 9, 9,  //
                            1, 9, 9, 9};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(output[i], expected[i]) << "at " << i;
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
