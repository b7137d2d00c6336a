/*
 * Turns a loaded network into descriptive text and work counts without running it. The central
 * step is summarise_layer, which finds the concrete layer type by dynamic_cast and fills one
 * LayerSummary. The two whole-network functions call it for each layer in order, so their results
 * follow any change made there.
 */
#include "tools/curling_net/layer_summary.h"

#include "forward_cnn/activation_layers.h"
#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/inner_product_layer.h"
#include "forward_cnn/max_pooling_layer.h"

namespace {

std::string shape(int32_t planes, int32_t height, int32_t width) {
  return std::to_string(planes) + "x" + std::to_string(height) + "x" + std::to_string(width);
}

// For example, kind "max-pooling" with a 2x2 kernel, stride 2 and no padding gives "max-pooling
// 2x2 stride 2 pad 0x0".
std::string window(const char* kind, int32_t kernel_h, int32_t kernel_w, int32_t stride, int32_t pad_h,
                   int32_t pad_w) {
  return std::string(kind) + " " + std::to_string(kernel_h) + "x" + std::to_string(kernel_w) + " stride " +
         std::to_string(stride) + " pad " + std::to_string(pad_h) + "x" + std::to_string(pad_w);
}

}  // namespace

// Pooling, activation and unknown layers leave parameters and multiply_adds at their zero
// defaults.
LayerSummary summarise_layer(const Layer& layer) {
  LayerSummary s;
  s.input_shape = shape(layer.num_input_, layer.input_h_, layer.input_w_);
  s.output_shape = shape(layer.num_output_, layer.output_h_, layer.output_w_);
  if (const auto* conv = dynamic_cast<const ConvolutionLayer*>(&layer)) {
    s.kind =
        window("convolution", conv->kernel_h_, conv->kernel_w_, conv->stride_, conv->pad_h_, conv->pad_w_);
    // The added num_output_ counts one bias per output plane.
    s.parameters = static_cast<int64_t>(conv->weights_.size()) + conv->num_output_;
    // Each weight is counted once per column of col_buffer_; the cast makes the product 64-bit.
    s.multiply_adds = static_cast<int64_t>(conv->weights_.size()) * conv->col_buffer_.cols();
  } else if (const auto* pool = dynamic_cast<const MaxPoolingLayer*>(&layer)) {
    s.kind =
        window("max-pooling", pool->kernel_h_, pool->kernel_w_, pool->stride_, pool->pad_h_, pool->pad_w_);
    // Pooling reads num_output_ planes, whatever its num_input_ says.
    s.input_shape = shape(layer.num_output_, layer.input_h_, layer.input_w_);
  } else if (dynamic_cast<const InnerProductLayer*>(&layer) != nullptr) {
    s.kind = "inner-product";
    // Widened before multiplying: 16384 inputs and 7 outputs give 114688 weights plus 7 biases,
    // 114695 in all.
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

std::string architecture_text(const Network& network) {
  std::string text;
  for (int32_t i = 0; i < network.num_layers_; ++i) {
    const LayerSummary s = summarise_layer(*network.layers_[i]);
    // Weights and counts stay out of the text, so networks that differ only in their weights
    // compare equal.
    text += s.kind + " " + s.input_shape + " -> " + s.output_shape + "\n";
  }
  return text;
}

int64_t multiply_adds_per_pass(const Network& network) {
  int64_t total = 0;
  for (int32_t i = 0; i < network.num_layers_; ++i)
    total += summarise_layer(*network.layers_[i]).multiply_adds;
  return total;
}
