#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "forward_cnn/layer_checks.h"

// One section of a generated description file.
struct LayerPlan {
  enum class Kind { kConvolution, kPooling, kReLU, kInnerProduct, kSoftmax };
  Kind kind;
  WindowHead window{};     // convolution and pooling
  int32_t num_input = 0;   // inner product
  int32_t num_output = 0;  // inner product
};

// Input 15 x 128 x 64: conv 15->16 5x5 pad 2, ReLU, 2x2 max-pool,
// conv 16->32 3x3 pad 1, ReLU, 2x2 max-pool, conv 32->32 3x3 pad 1, ReLU,
// inner product to 7, softmax.
std::vector<LayerPlan> default_architecture();
// Input 15 x 128 x 64: conv 15->4 4x4 stride 4 (to 4 x 32 x 16), ReLU, 2x2 max-pool,
// inner product to 7, softmax.
std::vector<LayerPlan> small_architecture();

// Writes the layers in the description format with random weights drawn
// from `rng`: uniform in +-sqrt(6 / fan-in) for convolutions (He) and
// +-sqrt(3 / fan-in) for inner products, biases uniform in +-0.1.
// Returns false when writing fails.
bool write_random_network(std::FILE* out, const std::vector<LayerPlan>& layers, std::mt19937& rng);
