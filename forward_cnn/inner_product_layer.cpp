#include "forward_cnn/inner_product_layer.h"

#include <cstddef>

InnerProductLayer::InnerProductLayer(int32_t num_input, int32_t num_output) {
  num_input_ = num_input;
  num_output_ = num_output;
  input_w_ = 1;
  input_h_ = 1;
  output_h_ = 1;
  output_w_ = 1;
  weights_ = new float[static_cast<size_t>(num_input) * static_cast<size_t>(num_output)];
  bias_ = new float[static_cast<size_t>(num_output)];
}

InnerProductLayer::~InnerProductLayer() {
  delete[] weights_;
  delete[] bias_;
}

void InnerProductLayer::forward(const float* input, float* output) {
  // A plain sum in input order, rounded at every step (this folder is built
  // without floating-point contraction), so results do not depend on the
  // compiler's vectorisation.
  const float* row = weights_;
  for (int32_t o = 0; o < num_output_; ++o, row += num_input_) {
    float sum = 0.0f;
    for (int32_t i = 0; i < num_input_; ++i) sum = sum + row[i] * input[i];
    output[o] = sum + bias_[o];
  }
}
