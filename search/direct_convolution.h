#pragma once
// A unit-stride convolution computed straight from its zero-padded input
// with AVX-512 fused multiply-adds: no column matrix and no packing, which
// take about as long as the product itself at the later layers' sizes.
// Only for the fast path: the fused operations round differently from the
// plain layer (within the fast path's tolerance).
#include <cstdint>
#include <vector>

#include "forward_cnn/convolution_layer.h"

class DirectConvolution {
 public:
  // False when the build has no AVX-512 (then nothing here may be used).
  static bool available();

  // `conv` must have stride 1.
  explicit DirectConvolution(const ConvolutionLayer& conv);

  // `padded` holds the input planes with the layer's border around them,
  // each plane (input_h_ + 2 pad_h_) x padded_w long, padded_w = input_w_ +
  // 2 pad_w_. Writes the layer's output (biases added, then the ReLU when
  // `relu`).
  void run(const float* padded, bool relu, float* output) const;

 private:
  const ConvolutionLayer& conv_;
  int32_t blocks_;  // output planes in blocks of kBlock, the last one filled up with zero kernels
  // [block][input plane][kernel row][kernel column][plane in block]
  std::vector<float> weights_;
};
