/*
 * Evaluates a network for many candidate shots on one position, doing the work that depends on the
 * stones alone only once. When the first layer can be split, set_position convolves the position
 * planes into a base kept in the scratch, and each candidate adds a small table to it, since its
 * shot planes are uniform. The remaining layers run one candidate at a time up to the first inner
 * product and in batches from there on. The constructor fixes this plan from the layer types; what
 * changes per position or candidate lives in the RaterScratch, so set_position must fill a scratch
 * before rate or rate_batch uses it.
 */
#include "search/candidate_rater.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <utility>

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

#include "forward_cnn/activation_layers.h"
#include "forward_cnn/inner_product_layer.h"
#include "forward_cnn/max_pooling_layer.h"
#include "search/direct_convolution.h"

namespace {

constexpr float kPoolingBorder = -1000000.0f;  // what pooling counts outside its input

using ConstMatrixMap = Eigen::Map<const RowMajorMatrix>;
using MatrixMap = Eigen::Map<RowMajorMatrix>;

int64_t input_floats(const Layer& layer) {
  // Pooling reads num_output_ planes, whatever its num_input_ says.
  const int64_t planes =
      dynamic_cast<const MaxPoolingLayer*>(&layer) != nullptr ? layer.num_output_ : layer.num_input_;
  // planes is 64 bits wide, so the whole product is formed in 64 bits.
  return planes * layer.input_h_ * layer.input_w_;
}

int64_t output_floats(const Layer& layer) {
  return int64_t{layer.num_output_} * layer.output_h_ * layer.output_w_;
}

// Kernel taps [first, last) of one axis that fall inside the input for the
// output index `out`; empty when none does.
std::pair<int32_t, int32_t> inside_taps(int32_t out, int32_t stride, int32_t pad, int32_t kernel,
                                        int32_t input) {
  // With stride 1, pad 2, kernel 5 and input 32, output 0 starts at -2 and keeps taps [2, 5);
  // output 31 starts at 29 and keeps [0, 3).
  const int64_t start = int64_t{out} * stride - pad;
  const int64_t first = std::max<int64_t>(0, -start);
  // The outer maximum turns a window that lies wholly past the input into an empty range: start 40
  // with input 32 would otherwise end at tap -8.
  const int64_t last = std::max(first, std::min<int64_t>(kernel, input - start));
  return {static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

// Numbers the distinct tap ranges of the outputs of one axis: class_of[out]
// is the index of its range in `ranges`. Taps outside [lo, hi) hold zero
// weights, so each range is cut to it: outputs whose windows differ only in
// zero taps share a class.
void classify_outputs(int32_t outputs, int32_t stride, int32_t pad, int32_t kernel, int32_t input, int32_t lo,
                      int32_t hi, std::vector<int32_t>* class_of,
                      std::vector<std::pair<int32_t, int32_t>>* ranges) {
  // Maps a range to its number. With kernel 5, pad 2 and input 32 there are five ranges: two at
  // each edge and [0, 5) between. If only taps [1, 4) carry weight, three are left: [2, 4), [1, 4)
  // and [1, 3).
  std::map<std::pair<int32_t, int32_t>, int32_t> index;
  class_of->resize(outputs);
  for (int32_t o = 0; o < outputs; ++o) {
    auto range = inside_taps(o, stride, pad, kernel, input);
    range.first = std::max(range.first, lo);
    // The end is held at or above the start, so a window without a weighted tap becomes an empty
    // range, whose weight sum is zero.
    range.second = std::max(range.first, std::min(range.second, hi));
    // emplace leaves an existing entry alone, so the number offered here counts only when the
    // range is new, and it is then the index push_back gives it.
    const auto found = index.emplace(range, static_cast<int32_t>(ranges->size()));
    if (found.second) ranges->push_back(range);
    (*class_of)[o] = found.first->second;
  }
}

// The class all window positions of pooled output `out` share along one
// axis, or -1 when they differ or a window position leaves the input.
std::vector<int32_t> pooled_classes(const std::vector<int32_t>& class_of, int32_t outputs, int32_t stride,
                                    int32_t pad, int32_t kernel) {
  // For classes 0 1 1 1 1 2 with kernel 2, stride 2 and no padding, the result is -1 1 -1: only
  // the middle window stays within one class.
  std::vector<int32_t> pooled(outputs, -1);
  const int64_t size = static_cast<int64_t>(class_of.size());
  for (int32_t o = 0; o < outputs; ++o) {
    const int64_t start = int64_t{o} * stride - pad;
    // set_position reads the windows that get a class without bounds checks, so a window that
    // leaves the input must keep its -1.
    if (start < 0 || start + kernel > size) continue;
    bool same = true;
    for (int64_t k = 1; k < kernel; ++k) same = same && class_of[start + k] == class_of[start];
    if (same) pooled[o] = class_of[start];
  }
  return pooled;
}

// Inner products of four weight rows with four inputs at once, each as 16
// running sums (input i goes to sum i % 16 up to the last whole group of
// 16; fused multiply-adds where the build has AVX-512), the 16 then added in
// order, then the rest of the inputs in order.
// Rows or inputs beyond the last are passed as copies of the last and their
// sums dropped, so that every sum is formed alike, whatever shares its tile.
constexpr int32_t kTile = 4;
// Both versions of dot_tile group the inputs by this number. Their last bits can still differ,
// because a fused multiply-add rounds once where a separate product and sum round twice.
constexpr int32_t kSumLanes = 16;

#if defined(__AVX512F__)
// sums[o][b] receives the product of row o and input b. The loads need no alignment, and nothing
// past the n-th float of a row or input is read.
void dot_tile(const float* const w[kTile], const float* const x[kTile], int32_t n, float sums[kTile][kTile]) {
  __m512 acc[kTile][kTile];
  for (int32_t o = 0; o < kTile; ++o) {
    for (int32_t b = 0; b < kTile; ++b) acc[o][b] = _mm512_setzero_ps();
  }
  int32_t i = 0;
  // For n = 20 this loop takes inputs 0 to 15 and leaves i at 16; inputs 16 to 19 are added one by
  // one below.
  for (; i + kSumLanes <= n; i += kSumLanes) {
    __m512 wv[kTile];
    for (int32_t o = 0; o < kTile; ++o) wv[o] = _mm512_loadu_ps(w[o] + i);
    for (int32_t b = 0; b < kTile; ++b) {
      const __m512 xv = _mm512_loadu_ps(x[b] + i);
      for (int32_t o = 0; o < kTile; ++o) acc[o][b] = _mm512_fmadd_ps(wv[o], xv, acc[o][b]);
    }
  }
  for (int32_t o = 0; o < kTile; ++o) {
    for (int32_t b = 0; b < kTile; ++b) {
      float lanes[kSumLanes];
      _mm512_storeu_ps(lanes, acc[o][b]);
      float sum = 0.0f;
      // Float addition is not associative, so this fixed order is part of the result: a horizontal
      // vector sum could change the last bits of the outputs.
      for (int32_t l = 0; l < kSumLanes; ++l) sum = sum + lanes[l];
      for (int32_t k = i; k < n; ++k) sum = sum + w[o][k] * x[b][k];
      sums[o][b] = sum;
    }
  }
}
#else
// The same scheme without intrinsics: sixteen running sums, added in order, then the leftover
// inputs.
void dot_tile(const float* const w[kTile], const float* const x[kTile], int32_t n, float sums[kTile][kTile]) {
  for (int32_t o = 0; o < kTile; ++o) {
    for (int32_t b = 0; b < kTile; ++b) {
      float lanes[kSumLanes] = {};
      int32_t i = 0;
      for (; i + kSumLanes <= n; i += kSumLanes) {
        for (int32_t l = 0; l < kSumLanes; ++l) lanes[l] = lanes[l] + w[o][i + l] * x[b][i + l];
      }
      float sum = 0.0f;
      for (int32_t l = 0; l < kSumLanes; ++l) sum = sum + lanes[l];
      for (int32_t k = i; k < n; ++k) sum = sum + w[o][k] * x[b][k];
      sums[o][b] = sum;
    }
  }
}
#endif

// The comparison is false for NaN, so NaN becomes 0 here.
float relu(float x) { return x > 0.0f ? x : 0.0f; }

// Only grows, and keeps what was there: a buffer may be longer than n and hold values of an
// earlier call, so users must write before they read. Growing can move the storage, so take data()
// after this call.
void ensure_size(std::vector<float>& v, int64_t n) {
  if (static_cast<int64_t>(v.size()) < n) v.resize(static_cast<size_t>(n), 0.0f);
}

}  // namespace

namespace {
// A scratch remembers the id of the rater that filled its fixed part. An address could be reused
// by a later rater, while a number is handed out once; atomic, so that raters can be constructed
// on several threads.
std::atomic<uint64_t> next_rater_id{1};
}  // namespace

// The rater refers to the network and its layers, which must outlive it, and it also copies
// weights and sums of weights here. Weights changed afterwards would therefore be mixed with old
// ones; build a new rater instead.
CandidateRater::CandidateRater(const Network& network, Path path)
    : network_(network), id_(next_rater_id.fetch_add(1)) {
  const int32_t layers = network.num_layers_;
  int32_t next = 0;
  if (path == Path::kFast && layers > 0) {
    const auto* conv = dynamic_cast<const ConvolutionLayer*>(network.layers_[0]);
    // The split relies on the grid's plane layout: position planes first, uniform shot planes
    // after them. A first layer of another input size or with more planes than the grid has runs
    // as a plain layer.
    if (conv != nullptr && conv->input_h_ == kGridRows && conv->input_w_ == kGridCols &&
        conv->num_input_ >= 1 && conv->num_input_ <= kNumInputPlanes) {
      split_ = true;
      first_ = conv;
      next = 1;
      // `next` is the first layer not yet absorbed into the split; the loop that builds steps_
      // starts from it.
      if (next < layers && dynamic_cast<const ReLULayer*>(network.layers_[next]) != nullptr) {
        fold_relu_ = true;
        ++next;
      }
      const auto* pool =
          next < layers ? dynamic_cast<const MaxPoolingLayer*>(network.layers_[next]) : nullptr;
      // Pooling is folded in only when it reads exactly the convolution's output grid. It may use
      // fewer planes than the convolution writes, but not more.
      if (pool != nullptr && pool->input_h_ == conv->output_h_ && pool->input_w_ == conv->output_w_ &&
          pool->num_output_ <= conv->num_output_) {
        fold_pool_ = pool;
        ++next;
      }
      // Has to come after fold_pool_ is set, because it also prepares the pooling windows.
      prepare_split();
    }
  }
  // The faster later layers go with the split: if the first layer could not be split, the
  // remaining ones run plainly too, even with Path::kFast.
  fast_layers_ = split_;

  activation_floats_ = 1;
  // layers_[next - 1] is the last layer absorbed into the split, so its size is what
  // run_split_layer writes.
  if (split_) activation_floats_ = output_floats(*network.layers_[next - 1]);
  for (int32_t i = next; i < layers; ++i) {
    Layer* layer = network.layers_[i];
    Step::Kind kind = Step::Kind::kOther;
    if (dynamic_cast<const ConvolutionLayer*>(layer) != nullptr) {
      kind = Step::Kind::kConvolution;
    } else if (dynamic_cast<const MaxPoolingLayer*>(layer) != nullptr) {
      kind = Step::Kind::kPooling;
    } else if (dynamic_cast<const InnerProductLayer*>(layer) != nullptr) {
      kind = Step::Kind::kInnerProduct;
    }
    // A ReLU directly after a convolution becomes a flag on that step. steps_ can thus be shorter
    // than the list of layers, and a step's index is not its layer's index.
    if (fast_layers_ && !steps_.empty() && steps_.back().kind == Step::Kind::kConvolution &&
        !steps_.back().relu_after && dynamic_cast<const ReLULayer*>(layer) != nullptr) {
      steps_.back().relu_after = true;
      continue;
    }
    steps_.push_back({layer, kind});
    const auto* conv = dynamic_cast<const ConvolutionLayer*>(layer);
    // direct_ runs parallel to steps_: one entry per step, null where the step has no direct
    // convolution.
    direct_.push_back(fast_layers_ && conv != nullptr && conv->stride_ == 1 && DirectConvolution::available()
                          ? std::make_unique<DirectConvolution>(*conv)
                          : nullptr);
    activation_floats_ = std::max({activation_floats_, input_floats(*layer), output_floats(*layer)});
  }
  // batch_from_ equal to steps_.size() means that nothing is batched; rate and rate_batch both
  // test for it.
  batch_from_ = steps_.size();
  if (fast_layers_) {
    for (size_t i = 0; i < steps_.size() && batch_from_ == steps_.size(); ++i) {
      if (steps_[i].kind == Step::Kind::kInnerProduct) batch_from_ = i;
    }
  }
  // A batch slot takes what the step before the batch writes, and every
  // input and output from there on.
  batch_floats_ = 7;
  // With batch_from_ 0 the split first layer writes straight into the batch slots, so its output
  // sets the size.
  if (batch_from_ < steps_.size()) {
    batch_floats_ = batch_from_ == 0 ? output_floats(*network.layers_[next - 1])
                                     : output_floats(*steps_[batch_from_ - 1].layer);
  }
  for (size_t i = batch_from_; i < steps_.size(); ++i) {
    batch_floats_ =
        std::max({batch_floats_, input_floats(*steps_[i].layer), output_floats(*steps_[i].layer)});
  }
  // Strides off a large power of two: candidates, or weight rows, that lie
  // such a distance apart would fall into the same cache sets.
  batch_floats_ = (batch_floats_ + 15) / 16 * 16 + 16;
  ip_weights_.resize(steps_.size());
  weight_stride_.assign(steps_.size(), 0);
  // Covers every inner product of the fast path, since batch_from_ is the first of them. The
  // entries of other steps stay empty.
  for (size_t i = batch_from_; i < steps_.size(); ++i) {
    if (steps_[i].kind != Step::Kind::kInnerProduct) continue;
    const auto& ip = static_cast<const InnerProductLayer&>(*steps_[i].layer);
    // The same rounding as for the batch slots: 256 inputs give a stride of 272 floats, 1024 give
    // 1040. The extra floats stay zero and are not read by dot_tile.
    weight_stride_[i] = (int64_t{ip.num_input_} + 15) / 16 * 16 + 16;
    ip_weights_[i].assign(static_cast<size_t>(weight_stride_[i] * ip.num_output_), 0.0f);
    for (int32_t o = 0; o < ip.num_output_; ++o) {
      const float* row = ip.weights_ + int64_t{o} * ip.num_input_;
      std::copy(row, row + ip.num_input_, ip_weights_[i].data() + o * weight_stride_[i]);
    }
  }
}

CandidateRater::~CandidateRater() = default;

// A uniform plane of value a adds a times the sum of the kernel weights whose taps fall inside the
// input. That sum depends on the output position only through the taps cut off at the border, so
// one sum per pair of row and column class is enough; maps_ holds them.
void CandidateRater::prepare_split() {
  const ConvolutionLayer& conv = *first_;
  // A network may read fewer planes than there are position planes; shot_planes_ is then 0 and the
  // candidate adds nothing in this layer.
  position_planes_ = std::min(kNumPositionPlanes, conv.num_input_);
  shot_planes_ = conv.num_input_ - position_planes_;
  const int32_t outputs = conv.num_output_, kh = conv.kernel_h_, kw = conv.kernel_w_;
  // The box of kernel taps where some uniform plane has a weight that is not
  // zero: a network may keep those planes to the centre of a wider kernel.
  int32_t row_lo = kh, row_hi = 0, col_lo = kw, col_hi = 0;
  for (int32_t o = 0; o < outputs; ++o) {
    for (int32_t p = 0; p < shot_planes_; ++p) {
      // Weights lie by output, then input plane, then kernel row and column. Uniform plane p is
      // input position_planes_ + p.
      const float* kernel =
          conv.weights_.data() + (int64_t{o} * conv.num_input_ + position_planes_ + p) * kh * kw;
      for (int32_t ky = 0; ky < kh; ++ky) {
        for (int32_t kx = 0; kx < kw; ++kx) {
          if (kernel[ky * kw + kx] == 0.0f) continue;
          // The bounds are half open: weights in kernel rows 1 to 3 give [1, 4). If all weights
          // are zero, the low bound stays at the kernel size and the high one at 0, and
          // classify_outputs makes every range empty.
          row_lo = std::min(row_lo, ky), row_hi = std::max(row_hi, ky + 1);
          col_lo = std::min(col_lo, kx), col_hi = std::max(col_hi, kx + 1);
        }
      }
    }
  }
  std::vector<std::pair<int32_t, int32_t>> row_ranges, col_ranges;
  classify_outputs(conv.output_h_, conv.stride_, conv.pad_h_, kh, conv.input_h_, row_lo, row_hi, &row_class_,
                   &row_ranges);
  classify_outputs(conv.output_w_, conv.stride_, conv.pad_w_, kw, conv.input_w_, col_lo, col_hi, &col_class_,
                   &col_ranges);
  num_row_classes_ = static_cast<int32_t>(row_ranges.size());
  num_col_classes_ = static_cast<int32_t>(col_ranges.size());

  // Ordered by shot plane, output, row class and column class. run_split_layer reads each shot
  // plane's part as one flat run, so the loops below must keep this nesting.
  maps_.assign(static_cast<size_t>(shot_planes_) * outputs * num_row_classes_ * num_col_classes_, 0.0f);
  float* map = maps_.data();
  for (int32_t p = 0; p < shot_planes_; ++p) {
    for (int32_t o = 0; o < outputs; ++o) {
      const float* kernel =
          conv.weights_.data() + (int64_t{o} * conv.num_input_ + position_planes_ + p) * kh * kw;
      for (const auto& rows : row_ranges) {
        for (const auto& cols : col_ranges) {
          float sum = 0.0f;
          for (int32_t ky = rows.first; ky < rows.second; ++ky) {
            for (int32_t kx = cols.first; kx < cols.second; ++kx) sum = sum + kernel[ky * kw + kx];
          }
          *map++ = sum;
        }
      }
    }
  }
  // Both calls come last: the pooling fold needs the row and column classes found above.
  prepare_position_taps();
  if (fold_pool_ != nullptr) prepare_pooling_fold(*fold_pool_);
}

void CandidateRater::prepare_position_taps() {
  const ConvolutionLayer& conv = *first_;
  const int32_t kernel_taps = conv.kernel_h_ * conv.kernel_w_;
  for (int32_t p = 0; p < position_planes_; ++p) {
    for (int32_t k = 0; k < kernel_taps; ++k) {
      // This number is also the tap's column in conv.weights_; expand_taps takes it apart again.
      const int32_t column = p * kernel_taps + k;
      bool used = false;
      // A tap is dropped only if its weight is zero for every output, so leaving it out removes
      // nothing but zero terms from the sums.
      for (int32_t o = 0; o < conv.num_output_ && !used; ++o) used = conv.weights_(o, column) != 0.0f;
      // Stone planes change with each position, while the planes from kFirstRingPlane on rarely
      // do. Separate lists let set_position reuse the product of the latter.
      if (used) (p < kFirstRingPlane ? stone_taps_ : fixed_taps_).push_back(column);
    }
  }
  // Packs the kept weight columns side by side, in the order of the tap list; expand_taps writes
  // its rows in that order too, so that the two matrices match.
  const auto gather = [&](const std::vector<int32_t>& taps, RowMajorMatrix* weights) {
    weights->resize(conv.num_output_, static_cast<Eigen::Index>(taps.size()));
    for (int32_t o = 0; o < conv.num_output_; ++o) {
      for (size_t t = 0; t < taps.size(); ++t)
        (*weights)(o, static_cast<Eigen::Index>(t)) = conv.weights_(o, taps[t]);
    }
  };
  gather(stone_taps_, &stone_weights_);
  gather(fixed_taps_, &fixed_weights_);
}

// Writes one row per tap and one column per output position, holding the input value that the tap
// reads there. Weights times this matrix is the convolution.
void CandidateRater::expand_taps(const float* planes, const std::vector<int32_t>& taps,
                                 float* columns) const {
  const ConvolutionLayer& conv = *first_;
  const int32_t kh = conv.kernel_h_, kw = conv.kernel_w_, oh = conv.output_h_, ow = conv.output_w_;
  const int32_t ih = conv.input_h_, iw = conv.input_w_;
  for (size_t t = 0; t < taps.size(); ++t) {
    // With a 3 x 3 kernel, tap 14 is plane 1, kernel row 14 / 3 % 3 = 1 and kernel column 2; back
    // again, 1 * 9 + 1 * 3 + 2 = 14.
    const int32_t p = taps[t] / (kh * kw), ky = taps[t] / kw % kh, kx = taps[t] % kw;
    const float* plane = planes + int64_t{p} * ih * iw;
    float* row = columns + static_cast<int64_t>(t) * oh * ow;
    for (int32_t oy = 0; oy < oh; ++oy) {
      const int32_t iy = oy * conv.stride_ - conv.pad_h_ + ky;
      float* out = row + int64_t{oy} * ow;
      // Outside the input the padding reads as zero. The buffer is reused, so the zeros have to be
      // written.
      if (iy < 0 || iy >= ih) {
        std::fill(out, out + ow, 0.0f);
        continue;
      }
      for (int32_t ox = 0; ox < ow; ++ox) {
        const int32_t ix = ox * conv.stride_ - conv.pad_w_ + kx;
        out[ox] = ix >= 0 && ix < iw ? plane[int64_t{iy} * iw + ix] : 0.0f;
      }
    }
  }
}

// Divides the pooling windows in two kinds. A regular window lies within one row class and one
// column class, so a candidate shifts all its taps equally; every other window gets a list of its
// taps, to be evaluated one by one.
void CandidateRater::prepare_pooling_fold(const MaxPoolingLayer& pool) {
  pooled_row_class_ = pooled_classes(row_class_, pool.output_h_, pool.stride_, pool.pad_h_, pool.kernel_h_);
  pooled_col_class_ = pooled_classes(col_class_, pool.output_w_, pool.stride_, pool.pad_w_, pool.kernel_w_);
  const ConvolutionLayer& conv = *first_;
  for (int32_t py = 0; py < pool.output_h_; ++py) {
    for (int32_t px = 0; px < pool.output_w_; ++px) {
      if (pooled_row_class_[py] >= 0 && pooled_col_class_[px] >= 0) continue;
      IrregularWindow window{py * pool.output_w_ + px, static_cast<int32_t>(irregular_taps_.size()), 0};
      // Taps outside the first layer's output count as the pooling border,
      // which never beats the start value: they are left out.
      for (int32_t ky = 0; ky < pool.kernel_h_; ++ky) {
        const int32_t y = py * pool.stride_ + ky - pool.pad_h_;
        if (y < 0 || y >= conv.output_h_) continue;
        for (int32_t kx = 0; kx < pool.kernel_w_; ++kx) {
          const int32_t x = px * pool.stride_ + kx - pool.pad_w_;
          if (x < 0 || x >= conv.output_w_) continue;
          // The first index finds the tap in an output plane of the base, the second its class
          // pair in that plane's part of the candidate table.
          irregular_taps_.push_back(
              {y * conv.output_w_ + x, row_class_[y] * num_col_classes_ + col_class_[x]});
        }
      }
      // A window's taps are [first_tap, last_tap) of the shared list. If no tap lies inside, the
      // range is empty and the window yields kPoolingBorder.
      window.last_tap = static_cast<int32_t>(irregular_taps_.size());
      irregular_windows_.push_back(window);
    }
  }
}

// Prepares the scratch for one position; the candidates rated with it afterwards build on what is
// stored here. On the split path that is the first layer's output without the shot planes, plus
// the maxima of the regular pooling windows.
void CandidateRater::set_position(const float stones[kNumStones][2], RaterScratch& scratch) const {
  float local[kNumStones][2];
  std::memcpy(local, stones, sizeof(local));
  if (!split_) {
    // Whatever the first layer reads beyond the fifteen planes is zero, as
    // in a network's own first buffer.
    const int64_t first_reads = network_.num_layers_ > 0 ? input_floats(*network_.layers_[0]) : 0;
    // assign clears the whole buffer, including the shot planes that run_front wrote into it for
    // an earlier candidate.
    scratch.position_planes_.assign(std::max<int64_t>(kNumInputPlanes * kPlaneFloats, first_reads), 0.0f);
    build_position_planes(local, scratch.position_planes_.data());
    return;
  }
  ensure_size(scratch.position_planes_, kNumPositionPlanes * kPlaneFloats);
  build_position_planes(local, scratch.position_planes_.data());

  const ConvolutionLayer& conv = *first_;
  const int64_t positions = int64_t{conv.output_h_} * conv.output_w_;
  const float* planes = scratch.position_planes_.data();
  // Both products below use this buffer in turn, so it is sized for the longer tap list.
  ensure_size(scratch.columns_,
              static_cast<int64_t>(std::max(stone_taps_.size(), fixed_taps_.size())) * positions);
  // The fixed planes' part, with the biases, only when their contents change
  // (in practice once per scratch: they hold the rings).
  const float* fixed = planes + int64_t{kFirstRingPlane} * kPlaneFloats;
  const int64_t fixed_floats = int64_t{std::max(0, position_planes_ - kFirstRingPlane)} * kPlaneFloats;
  // The owner is compared first: only with the same rater is fixed_planes_ known to have
  // fixed_floats entries, which std::equal needs.
  if (scratch.fixed_owner_ != id_ ||
      !std::equal(fixed, fixed + fixed_floats, scratch.fixed_planes_.begin())) {
    scratch.fixed_owner_ = id_;
    scratch.fixed_planes_.assign(fixed, fixed + fixed_floats);
    scratch.fixed_base_.assign(static_cast<size_t>(conv.num_output_ * positions), 0.0f);
    MatrixMap fixed_base(scratch.fixed_base_.data(), conv.num_output_, positions);
    // Without fixed taps the zeros from assign stay, and the base is the biases alone.
    if (!fixed_taps_.empty()) {
      expand_taps(planes, fixed_taps_, scratch.columns_.data());
      fixed_base.noalias() =
          fixed_weights_ * ConstMatrixMap(scratch.columns_.data(), fixed_weights_.cols(), positions);
    }
    for (int32_t o = 0; o < conv.num_output_; ++o) {
      float* row = scratch.fixed_base_.data() + o * positions;
      for (int64_t n = 0; n < positions; ++n) row[n] = conv.bias_[o] + row[n];
    }
  }
  ensure_size(scratch.base_, conv.num_output_ * positions);
  MatrixMap base(scratch.base_.data(), conv.num_output_, positions);
  if (stone_taps_.empty()) {
    base = ConstMatrixMap(scratch.fixed_base_.data(), conv.num_output_, positions);
  } else {
    expand_taps(planes, stone_taps_, scratch.columns_.data());
    // The biases are already in fixed_base_, so they must not be added again here.
    base.noalias() =
        stone_weights_ * ConstMatrixMap(scratch.columns_.data(), stone_weights_.cols(), positions);
    base += ConstMatrixMap(scratch.fixed_base_.data(), conv.num_output_, positions);
  }

  if (fold_pool_ == nullptr) return;
  const MaxPoolingLayer& pool = *fold_pool_;
  // Entries of irregular windows are not computed below and may hold values of an earlier
  // position; run_split_layer overwrites the outputs made from them.
  ensure_size(scratch.pooled_base_, int64_t{pool.num_output_} * pool.output_h_ * pool.output_w_);
  for (int32_t c = 0; c < pool.num_output_; ++c) {
    const float* plane = scratch.base_.data() + c * positions;
    for (int32_t py = 0; py < pool.output_h_; ++py) {
      if (pooled_row_class_[py] < 0) continue;
      for (int32_t px = 0; px < pool.output_w_; ++px) {
        if (pooled_col_class_[px] < 0) continue;
        const int32_t y0 = py * pool.stride_ - pool.pad_h_, x0 = px * pool.stride_ - pool.pad_w_;
        // Starts from the first tap rather than from kPoolingBorder; the border is applied in
        // run_split_layer, once the candidate's addend is known.
        float m = plane[y0 * conv.output_w_ + x0];
        for (int32_t ky = 0; ky < pool.kernel_h_; ++ky) {
          for (int32_t kx = 0; kx < pool.kernel_w_; ++kx) {
            const float v = plane[(y0 + ky) * conv.output_w_ + x0 + kx];
            m = v > m ? v : m;
          }
        }
        scratch.pooled_base_[(int64_t{c} * pool.output_h_ + py) * pool.output_w_ + px] = m;
      }
    }
  }
}

// Completes the first layer for one candidate, together with the ReLU and pooling folded into it.
// It reads base_ and pooled_base_ from the last set_position and leaves them unchanged, so any
// number of candidates can follow one position.
void CandidateRater::run_split_layer(const float plane_values[kNumShotPlanes], RaterScratch& scratch,
                                     float* out) const {
  const ConvolutionLayer& conv = *first_;
  const int32_t classes = num_row_classes_ * num_col_classes_;
  const int64_t table_size = int64_t{conv.num_output_} * classes;
  ensure_size(scratch.candidate_table_, table_size);
  float* table = scratch.candidate_table_.data();
  std::fill(table, table + table_size, 0.0f);
  for (int32_t p = 0; p < shot_planes_; ++p) {
    const float a = plane_values[p];
    const float* map = maps_.data() + p * table_size;
    // A plane value of 0.5 with a weight sum of 4 adds 2 to each output position of that class
    // pair.
    for (int64_t i = 0; i < table_size; ++i) table[i] = table[i] + a * map[i];
  }

  const int32_t out_w = conv.output_w_;
  const int64_t positions = int64_t{conv.output_h_} * out_w;
  const float* base = scratch.base_.data();
  // The table spread along the columns of a row, per (plane, row class), so
  // that the loops over a row below are plain vector additions.
  const std::vector<int32_t>& columns = fold_pool_ != nullptr ? pooled_col_class_ : col_class_;
  // One addend per column of what is written: pooled columns when pooling is folded in,
  // convolution columns otherwise.
  const int32_t width = static_cast<int32_t>(columns.size());
  ensure_size(scratch.row_addends_, int64_t{conv.num_output_} * num_row_classes_ * width);
  float* addends = scratch.row_addends_.data();
  for (int32_t o = 0; o < conv.num_output_; ++o) {
    for (int32_t r = 0; r < num_row_classes_; ++r) {
      const float* classes_of_row = table + (o * num_row_classes_ + r) * num_col_classes_;
      // Irregular pooled columns have class -1 and get 0 as a placeholder, which keeps the row
      // loops free of branches.
      for (int32_t x = 0; x < width; ++x) *addends++ = columns[x] >= 0 ? classes_of_row[columns[x]] : 0.0f;
    }
  }
  addends = scratch.row_addends_.data();

  if (fold_pool_ == nullptr) {
    for (int32_t o = 0; o < conv.num_output_; ++o) {
      for (int32_t y = 0; y < conv.output_h_; ++y) {
        // __restrict promises that the output does not overlap the base or the addends; `out` must
        // not point into those scratch buffers.
        const float* __restrict add = addends + (int64_t{o} * num_row_classes_ + row_class_[y]) * width;
        const float* __restrict in = base + o * positions + int64_t{y} * out_w;
        float* __restrict row = out + o * positions + int64_t{y} * out_w;
        if (fold_relu_) {
          for (int32_t x = 0; x < out_w; ++x) row[x] = relu(in[x] + add[x]);
        } else {
          for (int32_t x = 0; x < out_w; ++x) row[x] = in[x] + add[x];
        }
      }
    }
    return;
  }

  const MaxPoolingLayer& pool = *fold_pool_;
  const int32_t pooled_w = pool.output_w_;
  const int64_t pooled_plane = int64_t{pool.output_h_} * pooled_w;
  for (int32_t c = 0; c < pool.num_output_; ++c) {
    float* plane_out = out + c * pooled_plane;
    for (int32_t py = 0; py < pool.output_h_; ++py) {
      const int32_t rc = pooled_row_class_[py];
      if (rc < 0) continue;
      // Every tap of a regular window gets the same addend, so its maximum
      // is the per-position maximum plus that addend.
      float* __restrict row = plane_out + py * pooled_w;
      const float* __restrict pooled = scratch.pooled_base_.data() + c * pooled_plane + py * pooled_w;
      const float* __restrict add = addends + (int64_t{c} * num_row_classes_ + rc) * width;
      // Runs over the irregular columns too and writes meaningless values there. The loop over
      // irregular_windows_ replaces them, so it has to come after this one.
      for (int32_t px = 0; px < pooled_w; ++px) {
        float v = pooled[px] + add[px];
        // ReLU keeps order, so applying it once to the maximum gives the same as applying it to
        // each tap.
        if (fold_relu_) v = relu(v);
        // Irregular windows start their maximum at the border value; this gives regular ones the
        // same lower limit.
        row[px] = v > kPoolingBorder ? v : kPoolingBorder;
      }
    }
    const float* plane_base = base + c * positions;
    const float* plane_table = table + c * num_row_classes_ * num_col_classes_;
    for (const IrregularWindow& window : irregular_windows_) {
      float m = kPoolingBorder;
      for (int32_t t = window.first_tap; t < window.last_tap; ++t) {
        float v = plane_base[irregular_taps_[t].base] + plane_table[irregular_taps_[t].table];
        if (fold_relu_) v = relu(v);
        m = v > m ? v : m;
      }
      plane_out[window.output] = m;
    }
  }
}

// Runs one step for one candidate. `in` and `out` must be different buffers, as the products write
// without a temporary.
void CandidateRater::run_step(size_t index, const float* in, float* out, RaterScratch& scratch) const {
  const Step& step = steps_[index];
  switch (step.kind) {
    case Step::Kind::kConvolution: {
      if (fast_layers_ && static_cast<const ConvolutionLayer&>(*step.layer).stride_ == 1) {
        run_unit_stride_convolution(index, in, out, scratch);
        return;
      }
      const auto& conv = static_cast<const ConvolutionLayer&>(*step.layer);
      const int64_t taps = int64_t{conv.num_input_} * conv.kernel_h_ * conv.kernel_w_;
      const int64_t positions = int64_t{conv.output_h_} * conv.output_w_;
      ensure_size(scratch.columns_, taps * positions);
      conv.expand_columns(in, conv.num_input_, scratch.columns_.data());
      // The same product as the layer's own, so the same values.
      MatrixMap(out, conv.num_output_, positions).noalias() =
          conv.weights_ * ConstMatrixMap(scratch.columns_.data(), taps, positions);
      for (int32_t o = 0; o < conv.num_output_; ++o) {
        float* row = out + o * positions;
        for (int64_t n = 0; n < positions; ++n) row[n] = conv.bias_[o] + row[n];
        if (step.relu_after) {
          for (int64_t n = 0; n < positions; ++n) row[n] = relu(row[n]);
        }
      }
      return;
    }
    case Step::Kind::kPooling:
      static_cast<const MaxPoolingLayer&>(*step.layer).pool_without_scratch(in, out);
      return;
    // Reached only when the fast path is off; otherwise each inner product belongs to the batched
    // steps and goes through run_inner_product_batch.
    case Step::Kind::kInnerProduct:
      break;
    case Step::Kind::kOther:
      break;
  }
  // The plain layer: the inner product and the activations write nothing
  // but their output.
  step.layer->forward(in, out);
}

// With stride 1, output row oy and column ox read padded input rows oy + ky
// and columns ox + kx, so the column matrix row of tap (c, ky, kx) is one
// contiguous run of the padded input, if the product is formed over whole
// padded rows (output_h_ x padded width) and the columns past output_w_ are
// dropped at the copy-out. One copy per tap instead of one per output row.
void CandidateRater::run_unit_stride_convolution(size_t index, const float* in, float* out,
                                                 RaterScratch& scratch) const {
  const Step& step = steps_[index];
  const auto& conv = static_cast<const ConvolutionLayer&>(*step.layer);
  const int32_t kh = conv.kernel_h_, kw = conv.kernel_w_;
  // With input width 32, pad 1 and kernel 3, a padded row has 34 floats and an output row 32; the
  // last two products of each row are dropped.
  const int64_t padded_w = int64_t{conv.input_w_} + 2 * conv.pad_w_;
  const int64_t padded_plane = (int64_t{conv.input_h_} + 2 * conv.pad_h_) * padded_w;
  // The last taps' runs reach kw - 1 floats past the last plane.
  const int64_t padded_size = conv.num_input_ * padded_plane + kw;
  // One buffer per step, so that each convolution keeps its own zero border from one candidate to
  // the next.
  if (scratch.padded_.size() <= index) scratch.padded_.resize(index + 1);
  RaterScratch::PaddedInput& input = scratch.padded_[index];
  const std::array<int64_t, 6> shape = {conv.num_input_, conv.input_h_, conv.input_w_,
                                        conv.pad_h_,     conv.pad_w_,   kw};
  // The border is cleared only when the shape changes, for instance when the scratch moves to
  // another rater. Otherwise the copy below overwrites just the inside and the border is still
  // zero.
  if (input.shape != shape) {
    input.data.assign(static_cast<size_t>(padded_size), 0.0f);
    input.shape = shape;
  }
  float* padded = input.data.data();
  for (int32_t c = 0; c < conv.num_input_; ++c) {
    for (int32_t y = 0; y < conv.input_h_; ++y) {
      const float* row = in + (int64_t{c} * conv.input_h_ + y) * conv.input_w_;
      std::copy(row, row + conv.input_w_,
                padded + c * padded_plane + (y + conv.pad_h_) * padded_w + conv.pad_w_);
    }
  }
  if (direct_[index] != nullptr) {
    direct_[index]->run(padded, step.relu_after, out);
    return;
  }
  const int64_t taps = int64_t{conv.num_input_} * kh * kw;
  const int64_t wide_positions = conv.output_h_ * padded_w;
  ensure_size(scratch.columns_, taps * wide_positions);
  float* columns = scratch.columns_.data();
  for (int32_t c = 0; c < conv.num_input_; ++c) {
    for (int32_t ky = 0; ky < kh; ++ky) {
      for (int32_t kx = 0; kx < kw; ++kx) {
        const float* start = padded + c * padded_plane + ky * padded_w + kx;
        // std::copy returns the end of what it wrote, so the rows follow one another by plane,
        // kernel row and kernel column, which is the column order of conv.weights_.
        columns = std::copy(start, start + wide_positions, columns);
      }
    }
  }
  ensure_size(scratch.product_, conv.num_output_ * wide_positions);
  MatrixMap(scratch.product_.data(), conv.num_output_, wide_positions).noalias() =
      conv.weights_ * ConstMatrixMap(scratch.columns_.data(), taps, wide_positions);
  for (int32_t o = 0; o < conv.num_output_; ++o) {
    const float bias = conv.bias_[o];
    for (int32_t y = 0; y < conv.output_h_; ++y) {
      // Wide rows are padded_w apart, and only their first output_w_ values belong to real
      // windows; the others ran on into the next padded row.
      const float* __restrict wide = scratch.product_.data() + o * wide_positions + y * padded_w;
      float* __restrict row = out + (int64_t{o} * conv.output_h_ + y) * conv.output_w_;
      if (step.relu_after) {
        for (int32_t x = 0; x < conv.output_w_; ++x) row[x] = relu(bias + wide[x]);
      } else {
        for (int32_t x = 0; x < conv.output_w_; ++x) row[x] = bias + wide[x];
      }
    }
  }
}

// Runs the first layer, if split, and the steps before `end`, and returns where the result lies.
// With `dest` the last of them writes there directly; without it the result stays in the scratch
// until the next candidate overwrites it.
const float* CandidateRater::run_front(const Candidate& candidate, size_t end, float* dest,
                                       RaterScratch& scratch) const {
  // Both buffers get their full size before any pointer into them is taken.
  for (auto& buffer : scratch.activations_) ensure_size(buffer, activation_floats_);
  const float* in = scratch.position_planes_.data();
  int which = 0;
  if (split_) {
    float values[kNumShotPlanes];
    shot_plane_values(candidate.u, candidate.v, candidate.spin, values);
    // With end 0 the split layer is itself the last one to run, so it writes to dest.
    float* out = end == 0 && dest != nullptr ? dest : scratch.activations_[0].data();
    run_split_layer(values, scratch, out);
    in = out;
    // The split layer's output is in activations_[0], so the next step has to write to the other
    // buffer.
    which = 1;
  } else {
    // Overwrites the previous candidate's shot planes; the position planes in the same buffer stay
    // as set_position left them.
    fill_shot_planes(candidate.u, candidate.v, candidate.spin, scratch.position_planes_.data());
  }
  for (size_t i = 0; i < end; ++i) {
    float* out = i + 1 == end && dest != nullptr ? dest : scratch.activations_[which].data();
    run_step(i, in, out, scratch);
    in = out;
    // The buffers swap after each step, so a step does not write over its own input.
    which ^= 1;
  }
  return in;
}

CandidateOutputs CandidateRater::rate(const Candidate& candidate, RaterScratch& scratch) const {
  CandidateOutputs outputs;
  // A single candidate takes the batch route as well, so its inner products are formed just as in
  // a larger batch. rate_batch calls back here only under the opposite condition, so the two
  // cannot call each other endlessly.
  if (batch_from_ < steps_.size()) {
    rate_batch(&candidate, 1, &outputs, scratch);
    return outputs;
  }
  const float* result = run_front(candidate, steps_.size(), nullptr, scratch);
  std::copy(result, result + outputs.size(), outputs.begin());
  return outputs;
}

// Applies one inner product to `count` candidates whose inputs and outputs lie batch_floats_
// apart, in tiles of four weight rows by four candidates.
void CandidateRater::run_inner_product_batch(size_t index, const float* in, float* out, int32_t count) const {
  const auto& ip = static_cast<const InnerProductLayer&>(*steps_[index].layer);
  for (int32_t o0 = 0; o0 < ip.num_output_; o0 += kTile) {
    const float* w[kTile];
    for (int32_t o = 0; o < kTile; ++o) {
      // With 7 outputs the second tile takes rows 4, 5, 6 and 6 again; the loop bounds at the
      // copy-out drop the sums of the repeated row.
      w[o] = ip_weights_[index].data() + std::min(o0 + o, ip.num_output_ - 1) * weight_stride_[index];
    }
    for (int32_t b0 = 0; b0 < count; b0 += kTile) {
      const float* x[kTile];
      // Likewise for candidates: a count of 1 fills the tile with four pointers to the same input,
      // and one column of sums is used.
      for (int32_t b = 0; b < kTile; ++b) x[b] = in + std::min(b0 + b, count - 1) * batch_floats_;
      float sums[kTile][kTile];
      dot_tile(w, x, ip.num_input_, sums);
      for (int32_t o = 0; o < kTile && o0 + o < ip.num_output_; ++o) {
        for (int32_t b = 0; b < kTile && b0 + b < count; ++b) {
          out[(b0 + b) * batch_floats_ + o0 + o] = sums[o][b] + ip.bias_[o0 + o];
        }
      }
    }
  }
}

// Rates candidates against the position last set in the scratch and writes outputs[i] for
// candidates[i]. A count of 0 writes nothing.
void CandidateRater::rate_batch(const Candidate* candidates, int32_t count, CandidateOutputs* outputs,
                                RaterScratch& scratch) const {
  if (batch_from_ == steps_.size()) {
    for (int32_t i = 0; i < count; ++i) outputs[i] = rate(candidates[i], scratch);
    return;
  }
  for (auto& buffer : scratch.batch_) ensure_size(buffer, kRatingBatch * batch_floats_);
  for (int32_t first = 0; first < count; first += kRatingBatch) {
    // The last group may be smaller; for kRatingBatch + 1 candidates the second group holds one.
    const int32_t n = std::min(kRatingBatch, count - first);
    for (int32_t b = 0; b < n; ++b) {
      // Batches exist only with a split first layer, so run_front writes into the slot even when
      // batch_from_ is 0.
      run_front(candidates[first + b], batch_from_, scratch.batch_[0].data() + b * batch_floats_, scratch);
    }
    int which = 0;
    for (size_t i = batch_from_; i < steps_.size(); ++i) {
      const float* in = scratch.batch_[which].data();
      float* out = scratch.batch_[which ^ 1].data();
      if (steps_[i].kind == Step::Kind::kInnerProduct) {
        run_inner_product_batch(i, in, out, n);
      } else {
        // Steps between or after the inner products, such as a ReLU, still run one slot at a time.
        for (int32_t b = 0; b < n; ++b) run_step(i, in + b * batch_floats_, out + b * batch_floats_, scratch);
      }
      which ^= 1;
    }
    for (int32_t b = 0; b < n; ++b) {
      // `which` was flipped after the last step, so it names the buffer that step wrote.
      const float* result = scratch.batch_[which].data() + b * batch_floats_;
      std::copy(result, result + 7, outputs[first + b].begin());
    }
  }
}
