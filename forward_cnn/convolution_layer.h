#pragma once

#include <cstdint>
#include <vector>

// GCC 12 reports uninitialised values inside its own AVX-512 intrinsics when
// Eigen's product kernels are inlined (a known false positive). The warning
// is placed in those headers, so silencing it around this include is enough.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <Eigen/Core>
#pragma GCC diagnostic pop

#include "forward_cnn/layer.h"

using RowMajorMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Two-dimensional convolution with zero borders and one stride for rows and
// columns, computed as one matrix product of the kernels with the column
// expansion of the input. The layer adds no activation.
//
// Preconditions (the loader checks them): positive sizes, stride >= 1,
// borders >= 0, and input and output that fit the buffers passed to forward.
class ConvolutionLayer : public Layer {
 public:
  ConvolutionLayer(int32_t num_input, int32_t input_h, int32_t input_w, int32_t num_output, int32_t output_h,
                   int32_t output_w, int32_t kernel_h, int32_t kernel_w, int32_t stride, int32_t pad_h,
                   int32_t pad_w);
  ~ConvolutionLayer() override;
  ConvolutionLayer(const ConvolutionLayer&) = delete;
  ConvolutionLayer& operator=(const ConvolutionLayer&) = delete;

  // Stops the process with a report on standard error when the declared
  // output size does not match the input, kernel, border and stride.
  void forward(const float* input, float* output) override;

  // Writes the column matrix of input planes 0 .. planes - 1 (its first
  // planes * kernel_h_ * kernel_w_ rows) to `columns`, N floats per row.
  // Touches no member, so several threads may call it at once.
  void expand_columns(const float* input, int32_t planes, float* columns) const;

  // K = num_input_ * kernel_h_ * kernel_w_ rows, one per kernel tap, and
  // N = output_h_ * output_w_ columns, one per output position.
  RowMajorMatrix col_buffer_;
  // num_output_ x N: the product of the last forward call.
  RowMajorMatrix output_matrix_;
  // num_output_ x K: row o holds the kernels of output plane o, ordered by
  // input plane, kernel row, kernel column.
  RowMajorMatrix weights_;
  float* bias_;
  int32_t kernel_h_;
  int32_t kernel_w_;
  int32_t stride_;
  int32_t pad_h_;
  int32_t pad_w_;

 private:
  // Per kernel column kx: output columns [first_inside_[kx],
  // last_inside_[kx]) read inside the input, the others read the border.
  std::vector<int32_t> first_inside_;
  std::vector<int32_t> last_inside_;
};
