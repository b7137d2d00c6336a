#pragma once

#include <cstdint>
#include <string>

#include "forward_cnn/layer.h"
#include "forward_cnn/network.h"

// What `curling-net info` and the benchmarks report about one layer: its
// kind with its window, the shapes it reads and writes (planes x height x
// width), its parameter count and the multiply-adds of one forward call.
struct LayerSummary {
  std::string kind;
  std::string input_shape;
  std::string output_shape;
  int64_t parameters = 0;
  int64_t multiply_adds = 0;
};

LayerSummary summarise_layer(const Layer& layer);
// One line per layer: networks with equal texts have the same architecture.
std::string architecture_text(const Network& network);
int64_t multiply_adds_per_pass(const Network& network);
