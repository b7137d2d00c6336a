#pragma once

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "forward_cnn/activation_layers.h"
#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/inner_product_layer.h"
#include "forward_cnn/max_pooling_layer.h"
#include "forward_cnn/network.h"
#include "search/input_planes.h"

// Builds a network layer by layer in memory, with random weights, each layer
// taking its input shape from the one before (the first from the input
// planes, or from `planes` planes of the grid).
class RandomNetworkBuilder {
 public:
  explicit RandomNetworkBuilder(uint32_t seed, int32_t planes = kNumInputPlanes)
      : network_(std::make_unique<Network>()), rng_(seed), planes_(planes) {}

  RandomNetworkBuilder& convolution(int32_t outputs, int32_t kernel_h, int32_t kernel_w, int32_t stride,
                                    int32_t pad_h, int32_t pad_w) {
    const int32_t out_h = (h_ + 2 * pad_h - kernel_h) / stride + 1,
                  out_w = (w_ + 2 * pad_w - kernel_w) / stride + 1;
    auto* conv = new ConvolutionLayer(planes_, h_, w_, outputs, out_h, out_w, kernel_h, kernel_w, stride,
                                      pad_h, pad_w);
    const float bound = std::sqrt(6.0f / static_cast<float>(planes_ * kernel_h * kernel_w));
    for (Eigen::Index i = 0; i < conv->weights_.size(); ++i) conv->weights_.data()[i] = uniform(bound);
    for (int32_t o = 0; o < outputs; ++o) conv->bias_[o] = uniform(0.1f);
    return add(conv);
  }
  // Zeroes the last convolution's weights outside its central core x core
  // taps on every plane but the fixed ones (3-5), as a network whose wide
  // kernel serves the ring planes alone.
  RandomNetworkBuilder& keep_to_core(int32_t core) {
    auto* conv = static_cast<ConvolutionLayer*>(network_->layers_[network_->num_layers_ - 1]);
    const int32_t kh = conv->kernel_h_, kw = conv->kernel_w_, top = (kh - core) / 2, left = (kw - core) / 2;
    for (int32_t o = 0; o < conv->num_output_; ++o) {
      for (int32_t p = 0; p < conv->num_input_; ++p) {
        if (p >= kFirstRingPlane && p < kNumPositionPlanes) continue;
        for (int32_t y = 0; y < kh; ++y) {
          for (int32_t x = 0; x < kw; ++x) {
            if (y < top || y >= top + core || x < left || x >= left + core)
              conv->weights_(o, (p * kh + y) * kw + x) = 0.0f;
          }
        }
      }
    }
    return *this;
  }
  RandomNetworkBuilder& pooling(int32_t kernel, int32_t stride, int32_t pad) {
    const int32_t out_h = (h_ + 2 * pad - kernel) / stride + 1, out_w = (w_ + 2 * pad - kernel) / stride + 1;
    return add(new MaxPoolingLayer(planes_, h_, w_, planes_, out_h, out_w, kernel, kernel, stride, pad, pad));
  }
  RandomNetworkBuilder& relu() { return add(new ReLULayer(planes_, h_, w_)); }
  RandomNetworkBuilder& sigmoid() { return add(new SigmoidLayer(planes_, h_, w_)); }
  RandomNetworkBuilder& softmax() { return add(new SoftmaxLayer(planes_, h_, w_)); }
  // Reads the first `inputs` values of the layer before (all when 0).
  RandomNetworkBuilder& inner_product(int32_t outputs, int32_t inputs = 0) {
    if (inputs == 0) inputs = planes_ * h_ * w_;
    auto* ip = new InnerProductLayer(inputs, outputs);
    const float bound = std::sqrt(3.0f / static_cast<float>(inputs));
    for (int64_t i = 0; i < int64_t{inputs} * outputs; ++i) ip->weights_[i] = uniform(bound);
    for (int32_t o = 0; o < outputs; ++o) ip->bias_[o] = uniform(0.1f);
    return add(ip);
  }
  std::unique_ptr<Network> build() { return std::move(network_); }

 private:
  float uniform(float bound) { return std::uniform_real_distribution<float>(-bound, bound)(rng_); }
  RandomNetworkBuilder& add(Layer* layer) {
    network_->layers_[network_->num_layers_++] = layer;
    // The count has already been raised here: after the first layer it is 1 and the output is
    // buffer 1. The output thus moves along with the newest layer.
    network_->output_ = network_->buffers_[network_->num_layers_];
    planes_ = layer->num_output_, h_ = layer->output_h_, w_ = layer->output_w_;
    return *this;
  }

  std::unique_ptr<Network> network_;
  std::mt19937 rng_;
  int32_t planes_;
  int32_t h_ = kGridRows;
  int32_t w_ = kGridCols;
};
