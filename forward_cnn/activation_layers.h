#pragma once

#include <cstdint>

#include "forward_cnn/layer.h"

// Element-wise layers over n = planes x height x width values. Each takes
// its shape from the layer before it; input and output shapes are equal.
class ActivationLayer : public Layer {
 protected:
  ActivationLayer(int32_t planes, int32_t height, int32_t width);
  // Number of elements processed, as 64-bit to keep the product exact.
  int64_t element_count() const;
};

// 1 / (exp(-x) + 1), with -x capped at 50.
class SigmoidLayer : public ActivationLayer {
 public:
  SigmoidLayer(int32_t planes, int32_t height, int32_t width);
  void forward(const float* input, float* output) override;
};

// x where x > 0, else +0 (also for -0 and NaN).
class ReLULayer : public ActivationLayer {
 public:
  ReLULayer(int32_t planes, int32_t height, int32_t width);
  void forward(const float* input, float* output) override;
};

// exp(x_i) / sum of exp(x_j) over the whole buffer, across planes, without
// shifting the inputs by their maximum first.
class SoftmaxLayer : public ActivationLayer {
 public:
  SoftmaxLayer(int32_t planes, int32_t height, int32_t width);
  void forward(const float* input, float* output) override;
  // Gradient with respect to the input, from the gradient with respect to the
  // output and the output that forward produced. `input` is not read.
  virtual void backward(const float* input, const float* output_grad, const float* output, float* input_grad);
};
