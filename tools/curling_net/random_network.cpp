/*
 * Builds the layer lists of two fixed architectures and writes such a list as a text description
 * with random weights. The plan helpers work out window shapes, and write_random_network then
 * walks the list in order, writing each section's name, its fields and, where the layer has them,
 * weights before biases. Values are drawn from the caller's generator as they are written, so
 * changing the order of layers or writes changes which value lands where.
 */
#include "tools/curling_net/random_network.h"

#include <cmath>

namespace {

// The eleven integers of a window head in file order, with their labels.
void write_window_head(std::FILE* out, const WindowHead& h) {
  const std::pair<const char*, int32_t> fields[] = {
      {"num_input", h.num_input},   {"input_h", h.input_h},   {"input_w", h.input_w},
      {"num_output", h.num_output}, {"output_h", h.output_h}, {"output_w", h.output_w},
      {"kernel_h", h.kernel_h},     {"kernel_w", h.kernel_w}, {"stride", h.stride},
      {"pad_h", h.pad_h},           {"pad_w", h.pad_w}};
  for (const auto& [label, value] : fields) std::fprintf(out, "%s %d\n", label, value);
}

// Uniform in [-bound, bound), built from raw generator bits so that a seed
// gives the same file with every standard library.
float uniform(std::mt19937& rng, float bound) {
  // Keeps the top 24 of 32 bits, which a float holds exactly, and scales by 2^-24, so unit stays
  // below 1. A raw value of 2^31 gives unit 0.5 and a result of 0.
  const float unit = static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f);
  return (2.0f * unit - 1.0f) * bound;
}

// `rows` lines of `columns` random values each.
void write_values(std::FILE* out, std::mt19937& rng, int64_t rows, int64_t columns, float bound) {
  for (int64_t r = 0; r < rows; ++r) {
    // Nine significant digits are enough to read back the same float. Only the values after the
    // first get a leading space.
    for (int64_t c = 0; c < columns; ++c) std::fprintf(out, c == 0 ? "%.9g" : " %.9g", uniform(rng, bound));
    std::fputc('\n', out);
  }
}

constexpr float kBiasBound = 0.1f;

WindowHead convolution(int32_t num_input, int32_t height, int32_t width, int32_t num_output, int32_t kernel,
                       int32_t stride, int32_t pad) {
  // Integer division drops a window that does not fit fully. Height 128 with pad 2, kernel 5 and
  // stride 1 gives (128 + 4 - 5) / 1 + 1 = 128.
  const int32_t out_h = (height + 2 * pad - kernel) / stride + 1;
  const int32_t out_w = (width + 2 * pad - kernel) / stride + 1;
  return {num_input, height, width, num_output, out_h, out_w, kernel, kernel, stride, pad, pad};
}

// 2 x 2 max-pooling with stride 2 and no border.
WindowHead halving_pool(int32_t planes, int32_t height, int32_t width) {
  // The plane count is kept, and an odd height or width rounds down: 5 becomes 2.
  return {planes, height, width, planes, height / 2, width / 2, 2, 2, 2, 0, 0};
}

// Leaves num_input and num_output of the plan at 0; for these kinds the writer reads the sizes
// from window.
LayerPlan window_layer(LayerPlan::Kind kind, const WindowHead& head) {
  LayerPlan plan{kind};
  plan.window = head;
  return plan;
}

LayerPlan inner_product(int32_t num_input, int32_t num_output) {
  LayerPlan plan{LayerPlan::Kind::kInnerProduct};
  plan.num_input = num_input;
  plan.num_output = num_output;
  return plan;
}

constexpr LayerPlan kReLU{LayerPlan::Kind::kReLU};
constexpr LayerPlan kSoftmax{LayerPlan::Kind::kSoftmax};

}  // namespace

std::vector<LayerPlan> default_architecture() {
  using Kind = LayerPlan::Kind;
  // Sizes are written out by hand, so each layer's input must match the output before it. The two
  // poolings take 128x64 to 32x16, and the last convolution keeps that size with 32 planes, hence
  // 32 * 32 * 16 = 16384 inner-product inputs.
  return {window_layer(Kind::kConvolution, convolution(15, 128, 64, 16, 5, 1, 2)),
          kReLU,
          window_layer(Kind::kPooling, halving_pool(16, 128, 64)),
          window_layer(Kind::kConvolution, convolution(16, 64, 32, 32, 3, 1, 1)),
          kReLU,
          window_layer(Kind::kPooling, halving_pool(32, 64, 32)),
          window_layer(Kind::kConvolution, convolution(32, 32, 16, 32, 3, 1, 1)),
          kReLU,
          inner_product(32 * 32 * 16, 7),
          kSoftmax};
}

std::vector<LayerPlan> small_architecture() {
  using Kind = LayerPlan::Kind;
  // Later layers take their sizes from this head: pooling makes 32x16 into 16x8, so the inner
  // product reads 4 * 16 * 8 = 512 values.
  const WindowHead conv = convolution(15, 128, 64, 4, 4, 4, 0);  // 4 x 32 x 16
  return {window_layer(Kind::kConvolution, conv), kReLU,
          window_layer(Kind::kPooling, halving_pool(4, conv.output_h, conv.output_w)),
          inner_product(4 * (conv.output_h / 2) * (conv.output_w / 2), 7), kSoftmax};
}

bool write_random_network(std::FILE* out, const std::vector<LayerPlan>& layers, std::mt19937& rng) {
  for (const LayerPlan& layer : layers) {
    switch (layer.kind) {
      case LayerPlan::Kind::kConvolution: {
        const WindowHead& h = layer.window;
        // The number of weights feeding one output plane: 15 planes with a 5x5 kernel give 375,
        // and so a weight bound of sqrt(6 / 375), about 0.126.
        const int64_t fan_in = int64_t{h.num_input} * h.kernel_h * h.kernel_w;
        std::fprintf(out, "[ConvolutionLayer]\n");
        write_window_head(out, h);
        // One line per output plane, followed by a single line with all the biases.
        write_values(out, rng, h.num_output, fan_in, std::sqrt(6.0f / static_cast<float>(fan_in)));
        write_values(out, rng, 1, h.num_output, kBiasBound);
        break;
      }
      case LayerPlan::Kind::kPooling:
        std::fprintf(out, "[PoolingLayer]\npool 0\n");  // the method field; every pooling is max
        write_window_head(out, layer.window);
        break;
      case LayerPlan::Kind::kInnerProduct:
        std::fprintf(out, "[InnerProductLayer]\nnum_input %d\nnum_output %d\n", layer.num_input,
                     layer.num_output);
        // One line per output, holding its weight for each input. With 512 inputs the bound is
        // sqrt(3 / 512), about 0.077.
        write_values(out, rng, layer.num_output, layer.num_input,
                     std::sqrt(3.0f / static_cast<float>(layer.num_input)));
        write_values(out, rng, 1, layer.num_output, kBiasBound);
        break;
      case LayerPlan::Kind::kReLU:
        std::fprintf(out, "[ReLULayer]\n");
        break;
      case LayerPlan::Kind::kSoftmax:
        std::fprintf(out, "[SoftmaxLayer]\n");
        break;
    }
  }
  // The stream's error flag stays set after a failed write, so one test here covers the calls
  // above. Data still in the buffer can fail later, so the caller must also check fclose.
  return std::ferror(out) == 0;
}
