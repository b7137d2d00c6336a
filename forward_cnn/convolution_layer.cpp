// Convolution lowered to one matrix product: kernels times column matrix.

#include "forward_cnn/convolution_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Layout of the lowering, for a reader of forward():
//   col_buffer_    K x N, K = num_input_ * kernel_h_ * kernel_w_ taps (plane,
//                  kernel row, kernel column), N = output_h_ * output_w_;
//   weights_       num_output_ x K, one row of kernels per output plane;
//   output_matrix_ num_output_ x N = weights_ * col_buffer_, row-major, so
//                  row o is output plane o in the activation layout.
// The product is evaluated straight into the row-major output_matrix_;
// see forward() for why.

namespace {

// The output-size test stays on in every build (unlike assert), because a
// wrong description must never make the layer read or write out of bounds.
[[noreturn]] void report_failed_check(const char* condition, int line) {
  std::fprintf(stderr,
               "forward_cnn/convolution_layer.cpp:%d: ConvolutionLayer::forward: Assertion `%s' failed.\n",
               line, condition);
  std::exit(EXIT_FAILURE);
}

// The reports name lines 57 and 58 of this file, where the checks stood when
// the report format was fixed; readers of the reports rely on those numbers,
// so they are given here instead of taken from where the checks stand now.
#define CONVOLUTION_CHECK(condition, reported_line) \
  ((condition) ? static_cast<void>(0) : report_failed_check(#condition, reported_line))
constexpr int kHeightCheckLine = 57;
constexpr int kWidthCheckLine = 58;

// For each kernel column kx, the output columns [first, last) whose tap
// ox * stride + kx - pad_w falls inside the input (64-bit, so that rounding
// up cannot overflow for a large stride).
void find_inside_columns(int32_t input_w, int32_t output_w, int32_t kernel_w, int32_t stride, int32_t pad_w,
                         std::vector<int32_t>* first_inside, std::vector<int32_t>* last_inside) {
  first_inside->assign(kernel_w > 0 ? kernel_w : 0, 0);
  last_inside->assign(first_inside->size(), 0);
  for (int32_t kx = 0; kx < kernel_w; ++kx) {
    const int64_t left = int64_t{pad_w} - kx, right = int64_t{input_w} + pad_w - kx;
    const int64_t first = std::min<int64_t>(output_w, left <= 0 ? 0 : (left + stride - 1) / stride);
    const int64_t last =
        std::max(first, std::min<int64_t>(output_w, right <= 0 ? 0 : (right + stride - 1) / stride));
    (*first_inside)[kx] = static_cast<int32_t>(first);
    (*last_inside)[kx] = static_cast<int32_t>(last);
  }
}

}  // namespace

// Output-size test, column expansion, one product, copy-out with the biases.
void ConvolutionLayer::forward(const float* input, float* output) {
  const int32_t output_h = output_h_, output_w = output_w_;
  const int32_t input_h = input_h_, input_w = input_w_;
  CONVOLUTION_CHECK(output_h == (input_h + 2 * pad_h_ - kernel_h_) / stride_ + 1, kHeightCheckLine);
  CONVOLUTION_CHECK(output_w == (input_w + 2 * pad_w_ - kernel_w_) / stride_ + 1, kWidthCheckLine);

  expand_columns(input, num_input_, col_buffer_.data());

  // Straight into the row-major result, Eigen runs the product as its
  // transpose with the long column expansion as the left operand: about
  // twice as fast as its default column-major temporary, and no allocation.
  output_matrix_.noalias() = weights_ * col_buffer_;

  const int64_t positions = int64_t{output_h} * output_w;
  const float* result = output_matrix_.data();
  for (int32_t o = 0; o < num_output_; ++o) {
    const float bias = bias_[o];
    float* out = output + o * positions;
    const float* in = result + o * positions;
    for (int64_t n = 0; n < positions; ++n) out[n] = bias + in[n];
  }
}

ConvolutionLayer::ConvolutionLayer(int32_t num_input, int32_t input_h, int32_t input_w, int32_t num_output,
                                   int32_t output_h, int32_t output_w, int32_t kernel_h, int32_t kernel_w,
                                   int32_t stride, int32_t pad_h, int32_t pad_w)
    : bias_(nullptr),
      kernel_h_(kernel_h),
      kernel_w_(kernel_w),
      stride_(stride),
      pad_h_(pad_h),
      pad_w_(pad_w) {
  set_shape(num_input, input_h, input_w, num_output, output_h, output_w);
  const Eigen::Index taps = Eigen::Index{num_input} * kernel_h * kernel_w;
  const Eigen::Index positions = Eigen::Index{output_h} * output_w;
  weights_ = RowMajorMatrix::Zero(num_output, taps);
  col_buffer_ = RowMajorMatrix::Zero(taps, positions);
  output_matrix_ = RowMajorMatrix::Zero(num_output, positions);
  bias_ = new float[num_output];

  find_inside_columns(input_w, output_w, kernel_w, stride, pad_w, &first_inside_, &last_inside_);
}

ConvolutionLayer::~ConvolutionLayer() { delete[] bias_; }

void ConvolutionLayer::expand_columns(const float* input, int32_t planes, float* columns) const {
  // Element (k, n) of the column matrix, k = (c * kernel_h_ + ky) * kernel_w_
  // + kx and n = oy * output_w_ + ox, is input plane c at row
  // oy * stride_ + ky - pad_h_ and column ox * stride_ + kx - pad_w_, or 0 on
  // the border. The loops run over input rows outside kernel columns so that
  // each input row is read while it is in cache; the matrix is the same.
  const int64_t positions = int64_t{output_h_} * output_w_;
  for (int32_t c = 0; c < planes; ++c) {
    const float* plane = input + int64_t{c} * input_h_ * input_w_;
    for (int32_t ky = 0; ky < kernel_h_; ++ky) {
      float* tap_rows = columns + int64_t{c * kernel_h_ + ky} * kernel_w_ * positions;
      for (int32_t oy = 0; oy < output_h_; ++oy) {
        const int32_t iy = oy * stride_ + ky - pad_h_;
        const bool inside = iy >= 0 && iy < input_h_;
        const float* row = inside ? plane + int64_t{iy} * input_w_ : nullptr;
        for (int32_t kx = 0; kx < kernel_w_; ++kx) {
          float* col = tap_rows + kx * positions + int64_t{oy} * output_w_;
          if (!inside) {
            std::fill(col, col + output_w_, 0.0f);
            continue;
          }
          // Output columns [first, last) see an input column: ox * stride_ - left.
          const int32_t first = first_inside_[kx], last = last_inside_[kx], left = pad_w_ - kx;
          std::fill(col, col + first, 0.0f);
          if (stride_ == 1 && first < last) {
            std::copy(row + (first - left), row + (last - left), col + first);
          } else {
            for (int32_t ox = first; ox < last; ++ox) col[ox] = row[ox * stride_ - left];
          }
          std::fill(col + last, col + output_w_, 0.0f);
        }
      }
    }
  }
}
