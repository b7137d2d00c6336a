/*
 * Applies sigmoid, rectifier and softmax functions to flat float buffers. The shared base records
 * equal input and output shapes, and each pass takes its element count from them. The softmax
 * backward pass works from the output of an earlier forward call.
 */
#include "forward_cnn/activation_layers.h"

#include <cmath>

ActivationLayer::ActivationLayer(int32_t planes, int32_t height, int32_t width) {
  set_shape(planes, height, width, planes, height, width);
}

int64_t ActivationLayer::element_count() const { return int64_t{num_output_} * output_h_ * output_w_; }

SigmoidLayer::SigmoidLayer(int32_t planes, int32_t height, int32_t width)
    : ActivationLayer(planes, height, width) {}

void SigmoidLayer::forward(const float* input, float* output) {
  const int64_t n = element_count();
  for (int64_t i = 0; i < n; ++i) {
    float t = -input[i];
    // exp of a float overflows near 88.7; the cap keeps it finite, so very negative inputs give
    // about 2e-22 instead of 0.
    if (t > 50.0f) t = 50.0f;
    output[i] = 1.0f / (std::exp(t) + 1.0f);
  }
}

ReLULayer::ReLULayer(int32_t planes, int32_t height, int32_t width)
    : ActivationLayer(planes, height, width) {}

void ReLULayer::forward(const float* input, float* output) {
  const int64_t n = element_count();
  for (int64_t i = 0; i < n; ++i) output[i] = input[i] > 0.0f ? input[i] : 0.0f;
}

SoftmaxLayer::SoftmaxLayer(int32_t planes, int32_t height, int32_t width)
    : ActivationLayer(planes, height, width) {}

void SoftmaxLayer::forward(const float* input, float* output) {
  const int64_t n = element_count();
  if (n <= 0) return;
  float sum = 0.0f;
  for (int64_t i = 0; i < n; ++i) sum = sum + std::exp(input[i]);
  for (int64_t i = 0; i < n; ++i) output[i] = std::exp(input[i]) / sum;
}

void SoftmaxLayer::backward(const float* input, const float* output_grad, const float* output,
                            float* input_grad) {
  (void)input;
  const int64_t n = element_count();
  float dot = 0.0f;
  for (int64_t i = 0; i < n; ++i) dot = dot + output_grad[i] * output[i];
  for (int64_t i = 0; i < n; ++i) {
    const float y = output[i];
    const float g = output_grad[i];
    // The slope of an output is y * (1 - y) for its own input and -y * y_j for another; dot - y *
    // g sums over the others. Outputs 0.25 and 0.75 with gradients 1 and 0 give 0.1875 and
    // -0.1875.
    input_grad[i] = ((1.0f - y) * y) * g - (dot - y * g) * y;
  }
}
