#include "forward_cnn/inner_product_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(InnerProductLayer, ConstructorSetsFlatShape) {
  InnerProductLayer layer(3, 2);
  EXPECT_EQ(layer.num_input_, 3);
  EXPECT_EQ(layer.num_output_, 2);
  EXPECT_EQ(layer.input_w_, 1);
  EXPECT_EQ(layer.input_h_, 1);
  EXPECT_EQ(layer.output_h_, 1);
  EXPECT_EQ(layer.output_w_, 1);
}

TEST(InnerProductLayer, WorkedCases) {
  InnerProductLayer layer(3, 2);
  // Output 0: weights 1, 2, 3 and bias 0.5 on inputs of 1 give 6.5.
  // Output 1: zero weights return the bias.
  const float weights[] = {1, 2, 3, 0, 0, 0};
  std::copy(weights, weights + 6, layer.weights_);
  layer.bias_[0] = 0.5f;
  layer.bias_[1] = -4.25f;
  const float input[] = {1, 1, 1};
  float output[3] = {0, 0, 99};
  layer.forward(input, output);
  EXPECT_EQ(output[0], 6.5f);
  EXPECT_EQ(output[1], -4.25f);
  EXPECT_EQ(output[2], 99.0f);  // nothing written past num_output_
}

TEST(InnerProductLayer, RoundsEveryStepInInputOrder) {
  struct Case {
    const char* name;
    float weights[3], input[3], bias, expected;
  };
  const float a = 1.0f + 0x1p-12f;  // a * a = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11
  const Case cases[] = {
      // Left to right the 1 is lost against 1e8; the bias comes after the
      // last product (added first it would be lost too).
      {"order", {1, 1, 1}, {1e8f, 1.0f, -1e8f}, 1.0f, 1.0f},
      // The product is rounded before the addition: a fused multiply-add
      // would keep the 2^-24.
      {"no fused multiply-add", {-1, a, 0}, {1, a, 0}, 0.0f, 0x1p-11f},
  };
  for (const Case& c : cases) {
    InnerProductLayer layer(3, 1);
    std::copy(c.weights, c.weights + 3, layer.weights_);
    layer.bias_[0] = c.bias;
    float output = 0;
    layer.forward(c.input, &output);
    EXPECT_EQ(output, c.expected) << c.name;
  }
}

TEST(InnerProductLayer, EveryOutputUsesItsOwnRowAndBias) {
  // Output counts around the layer's blocks of outputs summed together.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (int32_t outputs : {1, 7, 8, 9, 17}) {
    const int32_t inputs = 37;
    InnerProductLayer layer(inputs, outputs);
    for (int32_t i = 0; i < inputs * outputs; ++i) layer.weights_[i] = uniform(rng);
    for (int32_t o = 0; o < outputs; ++o) layer.bias_[o] = uniform(rng);
    std::vector<float> input(inputs);
    for (float& x : input) x = uniform(rng);
    std::vector<float> output(outputs + 1, 42.0f);
    layer.forward(input.data(), output.data());
    for (int32_t o = 0; o < outputs; ++o) {
      float sum = 0.0f;
      for (int32_t i = 0; i < inputs; ++i) sum = sum + layer.weights_[o * inputs + i] * input[i];
      const float expected = sum + layer.bias_[o];
      EXPECT_EQ(std::memcmp(&output[o], &expected, sizeof expected), 0)
          << outputs << " outputs, output " << o;
    }
    EXPECT_EQ(output[outputs], 42.0f) << outputs;
  }
}

}  // namespace
