#include "forward_cnn/network.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "forward_cnn/max_pooling_layer.h"
#include "forward_cnn/network_loader.h"

// Buffer 0 starts zeroed: a network whose first layer reads more than the
// caller writes (say, past the fifteen input planes) then sees zeros, never
// leftover memory. The other buffers are always written before they are read.
Network::Network() : input_(buffers_[0]), output_(buffers_[0]), num_layers_(0), layers_{} {
  std::fill(buffers_[0], buffers_[0] + kBufferFloats, 0.0f);
}

Network::~Network() {
  for (int32_t i = 0; i < num_layers_; ++i) delete layers_[i];
}

void Network::load(const std::string& path) {
  if (load_network(*this, path, std::cout).status != LoadStatus::kLoaded) std::exit(1);
}

void Network::run() {
  for (int32_t i = 0; i < num_layers_; ++i) layers_[i]->forward(buffers_[i], buffers_[i + 1]);
}

int32_t Network::output_count() const {
  if (num_layers_ == 0) return kDefaultInputFloats;
  const Layer& last = *layers_[num_layers_ - 1];
  return last.num_output_ * last.output_h_ * last.output_w_;
}

int32_t Network::input_count() const {
  if (num_layers_ == 0) return kDefaultInputFloats;
  const Layer& first = *layers_[0];
  // Pooling reads num_output_ planes, whatever its num_input_ says.
  const int32_t planes =
      dynamic_cast<const MaxPoolingLayer*>(&first) != nullptr ? first.num_output_ : first.num_input_;
  return planes * first.input_h_ * first.input_w_;
}
