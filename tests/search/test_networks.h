#pragma once

#include <array>
#include <functional>
#include <memory>

#include "forward_cnn/network.h"
#include "search/input_planes.h"

// Hand-built networks for the search tests: one layer that computes the seven
// outputs from the input planes with a test-supplied function.

using Outputs = std::array<float, 7>;
using OutputFunction = std::function<Outputs(const float* planes)>;

class FunctionLayer : public Layer {
 public:
  FunctionLayer(OutputFunction f, int* calls) : f_(std::move(f)), calls_(calls) {
    set_shape(kNumInputPlanes, kGridRows, kGridCols, 7, 1, 1);
  }
  void forward(const float* input, float* output) override {
    ++*calls_;
    const Outputs o = f_(input);
    for (int k = 0; k < 7; ++k) output[k] = o[k];
  }

 private:
  OutputFunction f_;
  int* calls_;
};

// A network of one FunctionLayer; `calls` counts its forward passes.
inline std::unique_ptr<Network> function_network(OutputFunction f, int* calls) {
  auto network = std::make_unique<Network>();
  network->layers_[0] = new FunctionLayer(std::move(f), calls);
  network->num_layers_ = 1;
  network->output_ = network->buffers_[1];
  return network;
}

// Value of uniform input plane p (every cell holds the same value).
inline float plane_value(const float* planes, int p) { return planes[p * kPlaneFloats]; }
