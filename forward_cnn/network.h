#pragma once

#include <cstdint>
#include <string>

#include "forward_cnn/layer.h"

constexpr int32_t kMaxListedLayers = 20;  // entries of the layer list
constexpr int32_t kNumBuffers = 11;       // so at most 10 layers can run
constexpr int32_t kMaxLayers = kNumBuffers - 1;
constexpr int32_t kBufferFloats = 200000;
// What a network without layers returns: the fifteen 128 x 64 input planes.
constexpr int32_t kDefaultInputFloats = 15 * 128 * 64;

// A layer list and its eleven activation buffers in one heap block.
// Layer i reads buffer i and writes buffer i + 1.
struct Network {
  Network();
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Replaces the layer list with the description file at `path`. Prints the
  // loader's diagnostic lines on standard output and ends the process with
  // exit status 1 when the file cannot be opened or is invalid
  // (load_network in network_loader.h is the same without the exit).
  void load(const std::string& path);
  // Passes buffer 0 through the layers; the result is at `output_`.
  void run();
  // Number of floats the network produces: the last layer's output size, or
  // the default input size for a network without layers.
  int32_t output_count() const;
  // Number of floats the first layer reads from buffer 0, or the default
  // input size for a network without layers.
  int32_t input_count() const;

  float* input_;
  float* output_;
  int32_t num_layers_;
  Layer* layers_[kMaxListedLayers];
  float buffers_[kNumBuffers][kBufferFloats];
};
