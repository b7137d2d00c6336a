#pragma once

#include <cstdint>

#include "forward_cnn/layer.h"

// Fully connected layer: output o = sum over i of weights_[o * num_input_ + i]
// * input[i], summed in input order, plus bias_[o].
class InnerProductLayer : public Layer {
 public:
  // Weights and biases are left uninitialised for the loader to fill.
  InnerProductLayer(int32_t num_input, int32_t num_output);
  ~InnerProductLayer() override;
  InnerProductLayer(const InnerProductLayer&) = delete;
  InnerProductLayer& operator=(const InnerProductLayer&) = delete;

  void forward(const float* input, float* output) override;

  float* weights_;  // num_output_ rows of num_input_ weights
  float* bias_;     // num_output_ entries
};
