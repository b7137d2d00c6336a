/*
 * Decides from the declared sizes alone whether a layer can be built and run within the buffer,
 * array and operation limits. Each check returns an empty string on success or a reason, and later
 * tests run only while that string is still empty. The order matters: signs and stride are tested
 * first, because the later products need non-negative factors and the extent formula divides by
 * the stride. Convolution and pooling share the basic size tests and then differ in how they judge
 * the output extent.
 */
#include "forward_cnn/layer_checks.h"

#include <string>

#include "forward_cnn/network.h"
#include "forward_cnn/network_limits.h"

namespace {

using std::to_string;

// Product of non-negative factors, saturating instead of overflowing; every
// limit it is compared with is far below the saturation value.
int64_t product(std::initializer_list<int64_t> factors) {
  constexpr int64_t kSaturated = INT64_MAX;
  int64_t result = 1;
  for (int64_t f : factors) {
    // Dividing the limit by the next factor detects overflow before the multiplication happens. A
    // zero factor skips the division, which would otherwise be undefined.
    if (f != 0 && result > kSaturated / f) return kSaturated;
    result *= f;
  }
  return result;
}

std::string positive(const char* name, int64_t value) {
  return value > 0 ? "" : std::string("size ") + name + " is " + to_string(value) + ", must be at least 1";
}

// A count equal to the limit still passes; a saturated product fails, because it is larger than
// the limit.
std::string fits_buffer(const char* what, int64_t floats) {
  if (floats <= kBufferFloats) return "";
  return std::string(what) + " of " + to_string(floats) + " floats exceeds the buffer of " +
         to_string(kBufferFloats);
}

std::string fits_array(const char* what, int64_t floats) {
  if (floats <= kMaxLayerArrayFloats) return "";
  return std::string(what) + " of " + to_string(floats) + " floats exceeds the limit of " +
         to_string(kMaxLayerArrayFloats);
}

std::string fits_operations(int64_t operations) {
  if (operations <= kMaxLayerOperations) return "";
  return "one pass takes " + to_string(operations) + " operations, more than the limit of " +
         to_string(kMaxLayerOperations);
}

// Checks shared by convolution and pooling heads, in file order.
std::string check_window_sizes(const WindowHead& h) {
  const std::pair<const char*, int32_t> sizes[] = {{"num_input", h.num_input}, {"input_h", h.input_h},
                                                   {"input_w", h.input_w},     {"num_output", h.num_output},
                                                   {"output_h", h.output_h},   {"output_w", h.output_w},
                                                   {"kernel_h", h.kernel_h},   {"kernel_w", h.kernel_w}};
  // The first size below 1 ends the loop, so one reason is reported even when several sizes are
  // wrong.
  for (const auto& [name, value] : sizes) {
    std::string reason = positive(name, value);
    if (!reason.empty()) return reason;
  }
  // A stride of 0 must be refused here, before check_output_extent divides by it.
  if (h.stride < 1) return "stride is " + to_string(h.stride) + ", must be at least 1";
  if (h.pad_h < 0 || h.pad_w < 0) {
    return "border " + to_string(h.pad_h) + " x " + to_string(h.pad_w) + " is negative";
  }
  // Padded extents as the pooling layer computes them in 32 bits; keeping
  // them in range also keeps every 32-bit size expression of both layers
  // exact.
  const int64_t padded_h = int64_t{h.input_h} + 2 * int64_t{h.pad_h} + h.kernel_h - 1;
  // The kernel adds kernel - 1 cells beyond both borders: input 32, border 2 and kernel 5 give 32
  // + 4 + 5 - 1 = 40.
  const int64_t padded_w = int64_t{h.input_w} + 2 * int64_t{h.pad_w} + h.kernel_w - 1;
  if (padded_h > INT32_MAX || padded_w > INT32_MAX) return "border or kernel too large";
  return fits_buffer("output", product({h.num_output, h.output_h, h.output_w}));
}

// Requires the exact output size, since the convolution stops the process on a mismatch. Input 32,
// border 0, kernel 3 and stride 2 give 29 / 2 + 1 = 15. Truncation shows when the kernel is larger
// than the padded input: input 2 with the same kernel and stride gives -1 / 2 + 1 = 1.
std::string check_output_extent(const char* axis, int64_t declared, int64_t input, int64_t pad,
                                int64_t kernel, int64_t stride) {
  // C++ division truncates toward zero, as the layer's own test does.
  const int64_t expected = (input + 2 * pad - kernel) / stride + 1;
  if (declared == expected) return "";
  return std::string("declared output ") + axis + " " + to_string(declared) + " does not fit (" +
         to_string(input) + " + 2 * " + to_string(pad) + " - " + to_string(kernel) + ") / " +
         to_string(stride) + " + 1 = " + to_string(expected);
}

// Sets an upper bound only, so a pooling layer may declare fewer windows than would fit. With
// input 32, border 0 and stride 2, output 16 starts its last window at 30 and passes, while 17
// would start at 32 and fails against 31. The kernel is not needed: a window starting at the bound
// ends on the last cell of the padded extent, which already includes kernel - 1 extra cells.
std::string check_window_limit(const char* axis, int64_t output, int64_t input, int64_t pad, int64_t stride) {
  // The last window must start inside the input or its leading border.
  if (stride * (output - 1) <= input + 2 * pad - 1) return "";
  return std::string("pooling windows leave the padded plane along the ") + axis + ": " + to_string(stride) +
         " * (" + to_string(output) + " - 1) > " + to_string(input) + " + 2 * " + to_string(pad) + " - 1";
}

}  // namespace

// The input buffer and both output extents are settled before the matrix sizes, so a wrong shape
// is reported ahead of an excessive one.
std::string check_convolution_head(const WindowHead& h) {
  std::string reason = check_window_sizes(h);
  if (reason.empty()) reason = fits_buffer("input", product({h.num_input, h.input_h, h.input_w}));
  if (reason.empty())
    reason = check_output_extent("height", h.output_h, h.input_h, h.pad_h, h.kernel_h, h.stride);
  if (reason.empty())
    reason = check_output_extent("width", h.output_w, h.input_w, h.pad_w, h.kernel_w, h.stride);
  if (!reason.empty()) return reason;
  // Taps are the rows of the column matrix and positions its columns. With 15 input planes, a 3 x
  // 3 kernel and a 32 x 32 output, that is 135 x 1024 = 138240 floats.
  const int64_t taps = product({h.num_input, h.kernel_h, h.kernel_w});
  const int64_t positions = product({h.output_h, h.output_w});
  reason = fits_array("weight matrix", product({h.num_output, taps}));
  if (reason.empty()) reason = fits_array("column matrix", product({taps, positions}));
  // Each output plane costs one multiplication per tap and position, so small matrices can still
  // exceed this limit together.
  if (reason.empty()) reason = fits_operations(product({h.num_output, taps, positions}));
  return reason;
}

std::string check_pooling_head(const WindowHead& h) {
  std::string reason = check_window_sizes(h);
  if (!reason.empty()) return reason;
  const int64_t plane = product({h.input_h, h.input_w});
  // Only one padded plane is counted, without a factor for the number of planes.
  const int64_t padded = product({int64_t{h.input_h} + 2 * int64_t{h.pad_h} + h.kernel_h - 1,
                                  int64_t{h.input_w} + 2 * int64_t{h.pad_w} + h.kernel_w - 1});
  reason = fits_buffer("input", product({h.num_input, plane}));
  // forward reads num_output planes of the input size, whatever num_input says.
  if (reason.empty()) reason = fits_buffer("input read", product({h.num_output, plane}));
  if (reason.empty()) reason = check_window_limit("height", h.output_h, h.input_h, h.pad_h, h.stride);
  if (reason.empty()) reason = check_window_limit("width", h.output_w, h.input_w, h.pad_w, h.stride);
  if (reason.empty()) reason = fits_array("padded plane", padded);
  if (!reason.empty()) return reason;
  // Each output value looks at a whole kernel window: 16 planes of 16 x 16 with a 2 x 2 kernel
  // make 16384 comparisons.
  const int64_t comparisons = product({h.num_output, h.output_h, h.output_w, h.kernel_h, h.kernel_w});
  return fits_operations(comparisons);
}

std::string check_inner_product_head(int32_t num_input, int32_t num_output) {
  std::string reason = positive("num_input", num_input);
  if (reason.empty()) reason = positive("num_output", num_output);
  if (reason.empty()) reason = fits_buffer("input", num_input);
  if (reason.empty()) reason = fits_buffer("output", num_output);
  // A plain product is enough here, as two 32-bit factors cannot overflow 64 bits.
  if (reason.empty()) reason = fits_array("weight matrix", int64_t{num_input} * num_output);
  return reason;
}

// The flag changes only the wording of the reason, not the test; an equal count passes.
std::string check_layer_input(int64_t reads, int64_t written, bool first) {
  if (reads <= written) return "";
  return "reads " + to_string(reads) + " values, " +
         (first ? "the fifteen input planes hold " : "the layer before writes ") + to_string(written);
}
