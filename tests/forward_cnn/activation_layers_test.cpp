/*
 * Checks the sigmoid, ReLU and softmax layers on small arrays with results worked out by hand.
 * Each test builds a layer from a plane count, height and width and runs it on arrays the test
 * owns. Most comparisons are exact, with expected values formed by the same float operations in
 * the same order, so a change in rounding or summing order fails too. The backward test needs the
 * output of a forward pass first.
 */
#include "forward_cnn/activation_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(ActivationLayers, TakeOneShapeForInputAndOutput) {
  SigmoidLayer sigmoid(16, 128, 64);
  ReLULayer relu(16, 128, 64);
  SoftmaxLayer softmax(16, 128, 64);
  // The casts give the list one element type, which the loop needs to deduce it.
  for (const Layer* layer : {static_cast<const Layer*>(&sigmoid), static_cast<const Layer*>(&relu),
                             static_cast<const Layer*>(&softmax)}) {
    EXPECT_EQ(layer->num_input_, 16);
    EXPECT_EQ(layer->num_output_, 16);
    EXPECT_EQ(layer->input_h_, 128);
    EXPECT_EQ(layer->output_h_, 128);
    EXPECT_EQ(layer->input_w_, 64);
    EXPECT_EQ(layer->output_w_, 64);
  }
}

TEST(SigmoidLayer, WorkedCases) {
  SigmoidLayer layer(1, 1, 5);
  const float input[] = {0.0f, -50.0f, -60.0f, 100.0f, 2.0f};
  float output[5];
  layer.forward(input, output);
  EXPECT_EQ(output[0], 0.5f);
  EXPECT_EQ(output[1], 1.0f / (std::exp(50.0f) + 1.0f));
  EXPECT_EQ(output[2], output[1]);  // -60 is capped at -50
  // exp(-100) is far below float precision next to 1, so the sum rounds to 1.
  EXPECT_EQ(output[3], 1.0f);
  EXPECT_EQ(output[4], 1.0f / (std::exp(-2.0f) + 1.0f));
}

TEST(ReLULayer, WorkedCases) {
  ReLULayer layer(2, 1, 2);
  const float input[] = {-3.0f, 2.5f, -0.0f, std::numeric_limits<float>::quiet_NaN()};
  float output[4];
  layer.forward(input, output);
  EXPECT_EQ(output[0], 0.0f);
  EXPECT_EQ(output[1], 2.5f);
  // Negative zero and NaN must both become positive zero. EXPECT_EQ takes -0 and 0 as equal, so
  // the sign bit is tested separately.
  for (int i : {2, 3}) {
    EXPECT_EQ(output[i], 0.0f);
    EXPECT_FALSE(std::signbit(output[i])) << "at " << i;
  }
}

TEST(SoftmaxLayer, EqualInputsGiveEqualShares) {
  SoftmaxLayer layer(7, 1, 1);
  const std::vector<float> input(7, 0.0f);
  std::vector<float> output(7);
  layer.forward(input.data(), output.data());
  for (float v : output) EXPECT_EQ(v, 1.0f / 7.0f);
}

TEST(SoftmaxLayer, NormalisesAcrossPlanesWithoutShifting) {
  // Two planes of 1 x 2: one sum over all four values, not per position.
  SoftmaxLayer layer(2, 1, 2);
  const float input[] = {0.0f, 1.0f, 2.0f, 3.0f};
  float output[4];
  layer.forward(input, output);
  float sum = 0.0f;
  for (float x : input) sum = sum + std::exp(x);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(output[i], std::exp(input[i]) / sum);

  // No shift by the maximum: exp(100) overflows, so that share is NaN and
  // every other one is 0.
  const float large[] = {100.0f, 0.0f, 1.0f, -1.0f};
  layer.forward(large, output);
  EXPECT_TRUE(std::isnan(output[0]));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(output[i], 0.0f);
}

TEST(SoftmaxLayer, EmptyShapeWritesNothing) {
  SoftmaxLayer layer(0, 1, 1);
  const float input = 1.0f;
  float output = 42.0f;
  layer.forward(&input, &output);
  EXPECT_EQ(output, 42.0f);
}

TEST(SoftmaxLayer, BackwardIsTheJacobianProduct) {
  SoftmaxLayer layer(3, 1, 1);
  const float input[] = {0.5f, -1.0f, 2.0f};
  float y[3];
  layer.forward(input, y);
  const float g[] = {1.0f, -2.0f, 0.25f};
  float d[3];
  // Any use of these NaNs would spread into the result, so the checks also prove that backward
  // works from the output alone.
  const float unread_input[3] = {std::nanf(""), std::nanf(""), std::nanf("")};
  layer.backward(unread_input, g, y, d);
  const float s = g[0] * y[0] + g[1] * y[1] + g[2] * y[2];
  for (int i = 0; i < 3; ++i) {
    // The first term is the diagonal of the Jacobian, the second the sum over the other entries.
    // Algebraically this is y * (g - s), but it rounds differently, hence the tolerance in the
    // next check.
    EXPECT_EQ(d[i], ((1.0f - y[i]) * y[i]) * g[i] - (s - y[i] * g[i]) * y[i]);
    EXPECT_NEAR(d[i], y[i] * (g[i] - s), 1e-6);
  }
}

}  // namespace
