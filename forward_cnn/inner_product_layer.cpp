#include "forward_cnn/inner_product_layer.h"

#include <cstddef>

InnerProductLayer::InnerProductLayer(int32_t num_input, int32_t num_output) {
  set_shape(num_input, 1, 1, num_output, 1, 1);
  weights_ = new float[static_cast<size_t>(num_input) * static_cast<size_t>(num_output)];
  bias_ = new float[static_cast<size_t>(num_output)];
}

InnerProductLayer::~InnerProductLayer() {
  delete[] weights_;
  delete[] bias_;
}

namespace {

// Outputs [0, N) of a block: each a plain sum in input order, rounded at
// every step (this folder is built without floating-point contraction),
// then its bias. The N sums run side by side so that their additions
// overlap; each output's own order is unchanged.
template <int N>
void sum_block(const float* weights, int32_t num_input, const float* input, const float* bias,
               float* output) {
  float sums[N];
  for (int k = 0; k < N; ++k) sums[k] = 0.0f;
  for (int32_t i = 0; i < num_input; ++i) {
    const float x = input[i];
    for (int k = 0; k < N; ++k) sums[k] = sums[k] + weights[static_cast<size_t>(k) * num_input + i] * x;
  }
  for (int k = 0; k < N; ++k) output[k] = sums[k] + bias[k];
}

}  // namespace

void InnerProductLayer::forward(const float* input, float* output) {
  constexpr int32_t kBlock = 8;
  for (int32_t first = 0; first < num_output_; first += kBlock) {
    const float* weights = weights_ + static_cast<size_t>(first) * num_input_;
    const float* bias = bias_ + first;
    float* out = output + first;
    switch (num_output_ - first < kBlock ? num_output_ - first : kBlock) {
      case 1:
        sum_block<1>(weights, num_input_, input, bias, out);
        break;
      case 2:
        sum_block<2>(weights, num_input_, input, bias, out);
        break;
      case 3:
        sum_block<3>(weights, num_input_, input, bias, out);
        break;
      case 4:
        sum_block<4>(weights, num_input_, input, bias, out);
        break;
      case 5:
        sum_block<5>(weights, num_input_, input, bias, out);
        break;
      case 6:
        sum_block<6>(weights, num_input_, input, bias, out);
        break;
      case 7:
        sum_block<7>(weights, num_input_, input, bias, out);
        break;
      default:
        sum_block<8>(weights, num_input_, input, bias, out);
        break;
    }
  }
}
