// curling-net info FILE: the layers of a description file, their shapes,
// parameter counts and the work of one forward pass.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "forward_cnn/activation_layers.h"
#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/inner_product_layer.h"
#include "forward_cnn/max_pooling_layer.h"
#include "tools/curling_net/commands.h"
#include "tools/curling_net/network_file.h"

namespace {

struct LayerSummary {
  std::string kind;
  int64_t parameters = 0;
  int64_t multiply_adds = 0;
};

std::string window_text(int32_t kernel_h, int32_t kernel_w, int32_t stride, int32_t pad_h, int32_t pad_w) {
  return std::to_string(kernel_h) + "x" + std::to_string(kernel_w) + " stride " + std::to_string(stride) +
         " pad " + std::to_string(pad_h) + "x" + std::to_string(pad_w);
}

LayerSummary summarise(const Layer& layer) {
  LayerSummary s;
  if (const auto* conv = dynamic_cast<const ConvolutionLayer*>(&layer)) {
    s.kind = "convolution " +
             window_text(conv->kernel_h_, conv->kernel_w_, conv->stride_, conv->pad_h_, conv->pad_w_);
    s.parameters = conv->weights_.size() + conv->num_output_;
    s.multiply_adds = conv->weights_.size() * conv->col_buffer_.cols();
  } else if (const auto* pool = dynamic_cast<const MaxPoolingLayer*>(&layer)) {
    s.kind = "max-pooling " +
             window_text(pool->kernel_h_, pool->kernel_w_, pool->stride_, pool->pad_h_, pool->pad_w_);
  } else if (dynamic_cast<const InnerProductLayer*>(&layer) != nullptr) {
    s.kind = "inner-product";
    s.parameters = int64_t{layer.num_input_} * layer.num_output_ + layer.num_output_;
    s.multiply_adds = int64_t{layer.num_input_} * layer.num_output_;
  } else if (dynamic_cast<const SigmoidLayer*>(&layer) != nullptr) {
    s.kind = "sigmoid";
  } else if (dynamic_cast<const ReLULayer*>(&layer) != nullptr) {
    s.kind = "relu";
  } else if (dynamic_cast<const SoftmaxLayer*>(&layer) != nullptr) {
    s.kind = "softmax";
  } else {
    s.kind = "unknown";
  }
  return s;
}

std::string shape_text(int32_t planes, int32_t height, int32_t width) {
  return std::to_string(planes) + "x" + std::to_string(height) + "x" + std::to_string(width);
}

}  // namespace

int run_info(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: curling-net info FILE\n");
    return 2;
  }
  const auto network = load_network_for("info", argv[0]);
  if (!network) return 1;

  int64_t total_parameters = 0, total_multiply_adds = 0;
  std::printf("%-5s %-40s %-12s %-12s %12s %14s\n", "layer", "kind", "input", "output", "parameters",
              "multiply-adds");
  for (int32_t i = 0; i < network->num_layers_; ++i) {
    const Layer& layer = *network->layers_[i];
    const LayerSummary s = summarise(layer);
    std::printf("%-5d %-40s %-12s %-12s %12" PRId64 " %14" PRId64 "\n", i + 1, s.kind.c_str(),
                shape_text(layer.num_input_, layer.input_h_, layer.input_w_).c_str(),
                shape_text(layer.num_output_, layer.output_h_, layer.output_w_).c_str(), s.parameters,
                s.multiply_adds);
    total_parameters += s.parameters;
    total_multiply_adds += s.multiply_adds;
  }
  std::printf("layers %d, input %d floats, output %d floats\n", network->num_layers_, network->input_count(),
              network->output_count());
  std::printf("total parameters %" PRId64 "\n", total_parameters);
  std::printf("total multiply-adds per forward pass %" PRId64 "\n", total_multiply_adds);
  return 0;
}
