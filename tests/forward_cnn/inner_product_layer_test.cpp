#include "forward_cnn/inner_product_layer.h"

#include <gtest/gtest.h>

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

TEST(InnerProductLayer, SumsInInputOrderThenAddsBias) {
  // 1e8 + 1 - 1e8 is 0 in single precision when summed left to right (the
  // 1 is lost), and the bias comes only after the last product.
  InnerProductLayer layer(3, 1);
  const float weights[] = {1, 1, 1};
  std::copy(weights, weights + 3, layer.weights_);
  layer.bias_[0] = 1.0f;
  const float input[] = {1e8f, 1.0f, -1e8f};
  float output = 0;
  layer.forward(input, &output);
  EXPECT_EQ(output, 1.0f);
}

}  // namespace
