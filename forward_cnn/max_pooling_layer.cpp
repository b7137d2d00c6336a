/*
 * Takes the maximum of each window in two ways. `forward` copies a plane into a bordered scratch
 * array and scans that, while `pool_without_scratch` reads the input in place, clips the taps that
 * fall outside it and hands the plain halving case to `pool_halving`. Each route starts a maximum
 * at the same value and replaces it only on a strictly greater one, which keeps their results
 * equal. `forward` writes the two member arrays, so calls of it on one object must not overlap.
 */
#include "forward_cnn/max_pooling_layer.h"

#include <algorithm>
#include <cstddef>

namespace {
// Both the border fill and the start of each maximum. Were the two to differ, `forward` and
// `pool_without_scratch` could disagree on windows that touch the border.
constexpr float kBorderValue = -1000000.0f;
}  // namespace

// The extra kernel - 1 rows and columns hold the tail of a window that starts near the end. With
// input_w 5, pad_w 1 and kernel_w 3 the plane is 9 wide: a window may start as late as column 6
// and then ends at column 8.
MaxPoolingLayer::MaxPoolingLayer(int32_t num_input, int32_t input_h, int32_t input_w, int32_t num_output,
                                 int32_t output_h, int32_t output_w, int32_t kernel_h, int32_t kernel_w,
                                 int32_t stride, int32_t pad_h, int32_t pad_w)
    : padded_w_(input_w + 2 * pad_w + kernel_w - 1),
      padded_h_(input_h + 2 * pad_h + kernel_h - 1),
      kernel_h_(kernel_h),
      kernel_w_(kernel_w),
      stride_(stride),
      pad_h_(pad_h),
      pad_w_(pad_w) {
  set_shape(num_input, input_h, input_w, num_output, output_h, output_w);
  max_values_ = new float[static_cast<size_t>(output_h) * static_cast<size_t>(output_w)];
  padded_plane_ = new float[static_cast<size_t>(padded_h_) * static_cast<size_t>(padded_w_)];
}

MaxPoolingLayer::~MaxPoolingLayer() {
  delete[] max_values_;
  delete[] padded_plane_;
}

void MaxPoolingLayer::forward(const float* input, float* output) {
  const size_t output_size = static_cast<size_t>(output_h_) * static_cast<size_t>(output_w_);
  const size_t padded_size = static_cast<size_t>(padded_h_) * static_cast<size_t>(padded_w_);
  for (int32_t c = 0; c < num_output_; ++c) {
    // Without this reset the maxima of the previous plane would carry over into this one.
    std::fill(max_values_, max_values_ + output_size, kBorderValue);
    std::fill(padded_plane_, padded_plane_ + padded_size, kBorderValue);
    for (int32_t y = 0; y < input_h_; ++y) {
      std::copy(input, input + input_w_,
                padded_plane_ + static_cast<size_t>(pad_h_ + y) * padded_w_ + pad_w_);
      // Never rewound: after input_h_ rows it stands at the next plane, so planes must lie back to
      // back.
      input += input_w_;
    }
    // Each window is scanned row by row, column by column, as "if v > max,
    // max = v" (NaN never replaces the maximum). The output column loop is
    // innermost so that neighbouring windows advance together instead of
    // waiting on one chain of comparisons; each window still sees its values
    // in the same order.
    for (int32_t oy = 0; oy < output_h_; ++oy) {
      float* __restrict maxima = max_values_ + static_cast<size_t>(oy) * output_w_;
      for (int32_t ky = 0; ky < kernel_h_; ++ky) {
        const float* __restrict row = padded_plane_ + (static_cast<size_t>(oy) * stride_ + ky) * padded_w_;
        for (int32_t kx = 0; kx < kernel_w_; ++kx) {
          for (int32_t ox = 0; ox < output_w_; ++ox) {
            const float v = row[static_cast<size_t>(ox) * stride_ + kx];
            maxima[ox] = v > maxima[ox] ? v : maxima[ox];
          }
        }
      }
    }
    output = std::copy(max_values_, max_values_ + output_size, output);
  }
}

namespace {

// The common 2 x 2 window with stride 2 and no border, in the same order of
// comparisons as the general loop.
void pool_halving(const float* input, int32_t planes, int32_t input_h, int32_t input_w, int32_t output_h,
                  int32_t output_w, float* output) {
  for (int32_t c = 0; c < planes; ++c) {
    const float* plane = input + static_cast<size_t>(c) * input_h * input_w;
    for (int32_t oy = 0; oy < output_h; ++oy) {
      // The caller has made sure that 2 * output_h <= input_h, so row 2 * oy + 1 exists as well.
      const float* __restrict top = plane + static_cast<size_t>(2 * oy) * input_w;
      const float* __restrict bottom = top + input_w;
      float* __restrict out = output + (static_cast<size_t>(c) * output_h + oy) * output_w;
      for (int32_t ox = 0; ox < output_w; ++ox) {
        float m = kBorderValue;
        m = top[2 * ox] > m ? top[2 * ox] : m;
        m = top[2 * ox + 1] > m ? top[2 * ox + 1] : m;
        m = bottom[2 * ox] > m ? bottom[2 * ox] : m;
        m = bottom[2 * ox + 1] > m ? bottom[2 * ox + 1] : m;
        out[ox] = m;
      }
    }
  }
}

}  // namespace

void MaxPoolingLayer::pool_without_scratch(const float* input, float* output) const {
  // The size tests matter because a window may hang over the far edge. With input_h_ 5 and
  // output_h_ 3 the last window needs rows 4 and 5, and row 5 does not exist; 6 <= 5 fails, so the
  // general loop takes it.
  if (kernel_h_ == 2 && kernel_w_ == 2 && stride_ == 2 && pad_h_ == 0 && pad_w_ == 0 &&
      2 * output_h_ <= input_h_ && 2 * output_w_ <= input_w_) {
    pool_halving(input, num_output_, input_h_, input_w_, output_h_, output_w_, output);
    return;
  }
  const size_t plane_in = static_cast<size_t>(input_h_) * static_cast<size_t>(input_w_);
  for (int32_t c = 0; c < num_output_; ++c) {
    const float* plane = input + c * plane_in;
    for (int32_t oy = 0; oy < output_h_; ++oy) {
      float* __restrict maxima = output + (static_cast<size_t>(c) * output_h_ + oy) * output_w_;
      std::fill(maxima, maxima + output_w_, kBorderValue);
      for (int32_t ky = 0; ky < kernel_h_; ++ky) {
        const int64_t iy = int64_t{oy} * stride_ + ky - pad_h_;
        if (iy < 0 || iy >= input_h_) continue;
        const float* __restrict row = plane + static_cast<size_t>(iy) * input_w_;
        for (int32_t kx = 0; kx < kernel_w_; ++kx) {
          // Output columns whose tap ox * stride_ + kx - pad_w_ is inside.
          const int64_t left = int64_t{pad_w_} - kx;
          // The smallest ox with ox * stride_ >= left, a division rounded up. With pad_w_ 1, kx 0,
          // stride_ 2 and input_w_ 5, left is 1 and first is 1; right is 6 and last is 3, so ox 1
          // and 2 read columns 1 and 3. A negative left is taken as 0, or the loop would start at
          // a negative column.
          const int64_t first = std::min<int64_t>(output_w_, left <= 0 ? 0 : (left + stride_ - 1) / stride_);
          const int64_t right = int64_t{input_w_} + pad_w_ - kx;
          const int64_t last = std::min<int64_t>(output_w_, right <= 0 ? 0 : (right + stride_ - 1) / stride_);
          for (int64_t ox = first; ox < last; ++ox) {
            const float v = row[ox * stride_ - left];
            maxima[ox] = v > maxima[ox] ? v : maxima[ox];
          }
        }
      }
    }
  }
}
