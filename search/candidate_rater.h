#pragma once
// Rating candidate shots for one position without touching a network's own
// buffers or layer scratch, so that several threads can rate with one loaded
// Network at once, each with its own RaterScratch.
//
// Fast path: when the first layer is a convolution over the input planes,
// it is split. Planes 0-5 do not change within a search, so their part of
// the convolution is computed once per position. Planes 6-14 are uniform,
// so their part is, at every output position, a weighted sum of nine
// precomputed maps whose weights are the candidate's nine plane values; a
// map holds, per output position, the sum of the kernel taps that fall
// inside the input (the taps on the zero border add nothing, as in the
// padded convolution). A map is the same for all output rows whose kernel
// rows fall inside alike, and likewise for columns, so it is stored per
// (row class, column class). A ReLU and a max-pooling right after the first
// layer are folded into the same step: max(x + c) = max(x) + c for a window
// whose taps all get the same c, so such windows pool the per-position part
// once per position. The layers after that run with scratch of their own:
// unit-stride convolutions straight from their padded input
// (DirectConvolution, where the build has AVX-512), the inner products
// kRatingBatch candidates at a time. Ratings agree with the plain path's to
// rounding (within 1e-5), and a candidate's outputs do not depend on the
// batch or the thread that rates it.
//
// Exact path: networks the fast path does not cover (first layer not such a
// convolution), or a rater built with Path::kExact, run every layer as the
// plain forward pass does and give bit-identical outputs.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/network.h"
#include "search/input_planes.h"

// The seven network outputs the search reads for one candidate.
using CandidateOutputs = std::array<float, 7>;

struct Candidate {
  float u;
  float v;
  int spin;
};

class RaterScratch;
class DirectConvolution;

constexpr int32_t kRatingBatch = 16;

// What rating with one network needs besides scratch: read only once built,
// and sharable by any number of threads. Keeps pointers into `network`,
// which must outlive it and must not be loaded again meanwhile.
class CandidateRater {
 public:
  enum class Path { kFast, kExact };
  explicit CandidateRater(const Network& network, Path path = Path::kFast);
  ~CandidateRater();
  CandidateRater(const CandidateRater&) = delete;
  CandidateRater& operator=(const CandidateRater&) = delete;

  // True when the first convolution is split (the fast path).
  bool split_first_layer() const { return split_; }
  const Network& network() const { return network_; }

  // Prepares `scratch` for the stones: the per-position part of the first
  // layer. Must precede rate() and rate_batch() for each new position.
  void set_position(const float stones[kNumStones][2], RaterScratch& scratch) const;
  // The seven outputs for one candidate on the position last set.
  CandidateOutputs rate(const Candidate& candidate, RaterScratch& scratch) const;
  // The same for candidates[0 .. count), into outputs[0 .. count): each
  // candidate's outputs are those rate() gives it. Candidates go through the
  // inner products kRatingBatch at a time, so that those read their weights
  // once per batch instead of once per candidate.
  void rate_batch(const Candidate* candidates, int32_t count, CandidateOutputs* outputs,
                  RaterScratch& scratch) const;

 private:
  struct Step {
    Layer* layer;
    enum class Kind { kConvolution, kPooling, kInnerProduct, kOther } kind;
    bool relu_after = false;  // fast path: a following ReLU done in the same pass
  };

  void prepare_split();
  void prepare_position_taps();
  // Column matrix of the first layer for `taps` of the position planes.
  void expand_taps(const float* planes, const std::vector<int32_t>& taps, float* columns) const;
  void prepare_pooling_fold(const class MaxPoolingLayer& pool);
  // The first step of the fast path, from the candidate's plane values to
  // the activations after the folded layers.
  void run_split_layer(const float plane_values[kNumShotPlanes], RaterScratch& scratch, float* out) const;
  // Runs one candidate through the first layer and steps [0, end); the
  // result goes to `dest`, or to the scratch's activations when null.
  // Returns where the result is.
  const float* run_front(const Candidate& candidate, size_t end, float* dest, RaterScratch& scratch) const;
  void run_inner_product_batch(size_t index, const float* in, float* out, int32_t count) const;
  void run_step(size_t index, const float* in, float* out, RaterScratch& scratch) const;
  void run_unit_stride_convolution(size_t index, const float* in, float* out, RaterScratch& scratch) const;

  const Network& network_;
  const uint64_t id_;  // unique per rater made: what a scratch's cached part belongs to
  bool split_ = false;
  bool fast_layers_ = false;  // the later layers' fast forms (only with the split)
  std::vector<Step> steps_;   // the layers run per candidate after the split ones
  // Per step: the direct form of a unit-stride convolution, where the build has one.
  std::vector<std::unique_ptr<DirectConvolution>> direct_;
  // Per inner-product step of the fast path: its weights with rows
  // weight_stride_ apart (rows a large power of two apart would share cache sets).
  std::vector<std::vector<float>> ip_weights_;
  std::vector<int64_t> weight_stride_;
  int64_t activation_floats_ = 0;
  // Steps from batch_from_ on run a batch at a time (steps_.size(): none),
  // each candidate's activations batch_floats_ apart.
  size_t batch_from_ = 0;
  int64_t batch_floats_ = 0;

  // Split first layer.
  const ConvolutionLayer* first_ = nullptr;
  int32_t position_planes_ = 0;                 // planes 0 .. position_planes_ - 1 are per position
  int32_t shot_planes_ = 0;                     // the uniform planes that follow them
  std::vector<int32_t> row_class_, col_class_;  // per output row / column
  int32_t num_row_classes_ = 0, num_col_classes_ = 0;
  // The per-position part of the first layer reads only the taps with a
  // weight that is not zero (tap = plane x kernel size + row x width +
  // column): those of the stone planes for every position, those of the
  // ring planes (kFirstRingPlane on) once per scratch.
  std::vector<int32_t> stone_taps_, fixed_taps_;
  RowMajorMatrix stone_weights_, fixed_weights_;  // output plane x tap
  // [shot plane][output plane][row class][column class]
  std::vector<float> maps_;
  bool fold_relu_ = false;
  const class MaxPoolingLayer* fold_pool_ = nullptr;
  // Per pooled row / column: the class all its window rows / columns share,
  // or -1 where they differ or the window leaves the first layer's output.
  std::vector<int32_t> pooled_row_class_, pooled_col_class_;
  // The other pooling windows, for plane 0 (plane c adds c planes to each
  // offset): where the maximum goes and its taps, each as the offset in
  // the first layer's output and in the candidate's table.
  struct IrregularWindow {
    int32_t output;
    int32_t first_tap;
    int32_t last_tap;  // one past
  };
  struct Tap {
    int32_t base;
    int32_t table;
  };
  std::vector<IrregularWindow> irregular_windows_;
  std::vector<Tap> irregular_taps_;
};

// One thread's working storage for rating; sized on first use, reused after.
class RaterScratch {
 public:
  RaterScratch() = default;
  RaterScratch(const RaterScratch&) = delete;
  RaterScratch& operator=(const RaterScratch&) = delete;

 private:
  friend class CandidateRater;
  std::vector<float> position_planes_;  // planes 0-5, or all 15 for the exact path
  std::vector<float> base_;             // split layer: per-position part, with biases
  uint64_t fixed_owner_ = 0;            // the rater whose fixed planes fixed_base_ holds
  std::vector<float> fixed_planes_;     // the fixed planes fixed_base_ was made from
  std::vector<float> fixed_base_;       // their part of base_, with the biases
  std::vector<float> pooled_base_;      // its window maxima, where the fold applies
  std::vector<float> candidate_table_;  // [output plane][row class][column class]
  std::vector<float> row_addends_;      // [output plane][row class][column]: the table along a row
  std::vector<float> columns_;          // column matrix of a convolution
  // Per step: a unit-stride convolution's input with its zero border, and
  // the shape it was laid out for; the border is written only when the
  // shape changes.
  struct PaddedInput {
    std::array<int64_t, 6> shape{};
    std::vector<float> data;
  };
  std::vector<PaddedInput> padded_;
  std::vector<float> product_;  // a convolution's product before the copy-out
  std::vector<float> activations_[2];
  std::vector<float> batch_[2];  // kRatingBatch candidates' activations
};
