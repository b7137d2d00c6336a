#pragma once

#include <cstdint>

#include "forward_cnn/layer.h"

// Maximum over a kernel_h_ x kernel_w_ window, plane by plane, with one
// stride for rows and columns. The border and the area beyond the input
// count as -1000000, so no output is below that; NaN never wins a window.
//
// Preconditions (the loader checks them): positive sizes, stride >= 1,
// borders >= 0, stride_ * (output_h_ - 1) <= input_h_ + 2 * pad_h_ - 1 and the
// same for widths, so every window lies inside the padded plane.
class MaxPoolingLayer : public Layer {
 public:
  MaxPoolingLayer(int32_t num_input, int32_t input_h, int32_t input_w, int32_t num_output, int32_t output_h,
                  int32_t output_w, int32_t kernel_h, int32_t kernel_w, int32_t stride, int32_t pad_h,
                  int32_t pad_w);
  ~MaxPoolingLayer() override;
  MaxPoolingLayer(const MaxPoolingLayer&) = delete;
  MaxPoolingLayer& operator=(const MaxPoolingLayer&) = delete;

  // Processes num_output_ planes; num_input_ is kept only as description.
  void forward(const float* input, float* output) override;
  // The same output as forward, computed without the scratch arrays, so
  // several threads may call it at once: taps on the border are skipped,
  // which changes nothing, as a border value never beats the start value.
  void pool_without_scratch(const float* input, float* output) const;

  float* max_values_;    // output_h_ x output_w_ running maxima of one plane
  float* padded_plane_;  // padded_h_ x padded_w_: one input plane and its border
  int32_t padded_w_;     // input_w_ + 2 * pad_w_ + kernel_w_ - 1
  int32_t padded_h_;     // input_h_ + 2 * pad_h_ + kernel_h_ - 1
  int32_t kernel_h_;
  int32_t kernel_w_;
  int32_t stride_;
  int32_t pad_h_;
  int32_t pad_w_;
};
