/*
 * Computes a convolution for up to sixteen output columns at once, keeping the sums of eight
 * output planes in registers while the taps of all input planes are added. The constructor
 * interleaves the weights in the order the tap loops read them, so run_tile walks them with one
 * pointer. run cuts the output into blocks of planes, strips of columns and pairs of rows. Without
 * AVX-512, available() is false and run writes nothing.
 */
#include "search/direct_convolution.h"

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace {
constexpr int32_t kBlock = 8;  // output planes per pass over the input
constexpr int32_t kLanes = 16;
}  // namespace

DirectConvolution::DirectConvolution(const ConvolutionLayer& conv)
    : conv_(conv), blocks_((conv.num_output_ + kBlock - 1) / kBlock) {
  const int64_t taps = int64_t{conv.num_input_} * conv.kernel_h_ * conv.kernel_w_;
  weights_.assign(static_cast<size_t>(blocks_ * taps * kBlock), 0.0f);
  for (int32_t o = 0; o < conv.num_output_; ++o) {
    // Output plane 10 goes to block 1, slot 2, so its tap t lands at (taps + t) * 8 + 2. Slots
    // without an output plane keep the zeros assigned above.
    for (int64_t t = 0; t < taps; ++t)
      weights_[((o / kBlock) * taps + t) * kBlock + o % kBlock] = conv.weights_(o, t);
  }
}

#if defined(__AVX512F__)

bool DirectConvolution::available() { return true; }

namespace {

// Output rows [y, y + kRows) of one block of planes, columns [x, x + 16)
// where `mask` is set; `store(row, acc)` writes each row's sums. The sums
// stay in registers: every loop over rows or planes is unrolled.
template <int kRows, class Store>
void run_tile(const float* padded, int64_t padded_w, int64_t padded_plane, const ConvolutionLayer& conv,
              const float* weights, int32_t y, int32_t x, __mmask16 mask, const Store& store) {
  __m512 acc[kRows][kBlock];
#pragma GCC unroll 8
  for (int r = 0; r < kRows; ++r) {
#pragma GCC unroll 8
    for (int j = 0; j < kBlock; ++j) acc[r][j] = _mm512_setzero_ps();
  }
  const float* w = weights;
  for (int32_t c = 0; c < conv.num_input_; ++c) {
    // The border shifts the input by the padding, so padded cell (y, x) lies under the kernel's
    // first tap for output (y, x) and no offset is subtracted.
    const float* plane = padded + c * padded_plane + int64_t{y} * padded_w + x;
    for (int32_t ky = 0; ky < conv.kernel_h_; ++ky) {
      for (int32_t kx = 0; kx < conv.kernel_w_; ++kx, w += kBlock) {
        __m512 in[kRows];
#pragma GCC unroll 8
        // Masked-off lanes are not read, which keeps a narrow last strip from running past the end
        // of the padded input.
        for (int r = 0; r < kRows; ++r) in[r] = _mm512_maskz_loadu_ps(mask, plane + (ky + r) * padded_w + kx);
#pragma GCC unroll 8
        for (int j = 0; j < kBlock; ++j) {
          const __m512 weight = _mm512_set1_ps(w[j]);
#pragma GCC unroll 8
          for (int r = 0; r < kRows; ++r) acc[r][j] = _mm512_fmadd_ps(weight, in[r], acc[r][j]);
        }
      }
    }
  }
#pragma GCC unroll 8
  for (int r = 0; r < kRows; ++r) store(y + r, acc[r]);
}

}  // namespace

void DirectConvolution::run(const float* padded, bool relu, float* output) const {
  const ConvolutionLayer& conv = conv_;
  const int64_t padded_w = int64_t{conv.input_w_} + 2 * conv.pad_w_;
  const int64_t padded_plane = (int64_t{conv.input_h_} + 2 * conv.pad_h_) * padded_w;
  const int64_t taps = int64_t{conv.num_input_} * conv.kernel_h_ * conv.kernel_w_;
  const int64_t out_plane = int64_t{conv.output_h_} * conv.output_w_;
  const __m512 zero = _mm512_setzero_ps();
  for (int32_t b = 0; b < blocks_; ++b) {
    const float* weights = weights_.data() + b * taps * kBlock;
    // With 20 output planes there are 3 blocks and the last has 4 planes; store stops there, since
    // writing the filler planes would overrun the output.
    const int32_t planes = conv.num_output_ - b * kBlock < kBlock ? conv.num_output_ - b * kBlock : kBlock;
    for (int32_t x = 0; x < conv.output_w_; x += kLanes) {
      const int32_t lanes = conv.output_w_ - x < kLanes ? conv.output_w_ - x : kLanes;
      // A width of 20 gives strips of 16 and 4 columns, with masks 0xFFFF and 0xF.
      const __mmask16 mask = static_cast<__mmask16>((1u << lanes) - 1u);
      auto store = [&](int32_t row, const __m512* acc) {
#pragma GCC unroll 8
        for (int32_t j = 0; j < kBlock; ++j) {
          if (j >= planes) break;
          const int32_t o = b * kBlock + j;
          __m512 v = _mm512_add_ps(acc[j], _mm512_set1_ps(conv.bias_[o]));
          if (relu) v = _mm512_max_ps(v, zero);
          _mm512_mask_storeu_ps(output + o * out_plane + int64_t{row} * conv.output_w_ + x, mask, v);
        }
      };
      int32_t y = 0;
      // Two rows of eight sums take 16 registers, leaving room among the 32 for the inputs and the
      // weight. An odd last row goes through the one-row tile.
      for (; y + 2 <= conv.output_h_; y += 2)
        run_tile<2>(padded, padded_w, padded_plane, conv, weights, y, x, mask, store);
      if (y < conv.output_h_) run_tile<1>(padded, padded_w, padded_plane, conv, weights, y, x, mask, store);
    }
  }
}

#else

bool DirectConvolution::available() { return false; }

void DirectConvolution::run(const float*, bool, float*) const {}

#endif
