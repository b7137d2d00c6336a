#include "forward_cnn/network.h"

Network::Network() : input_(buffers_[0]), output_(buffers_[0]), num_layers_(0), layers_{} {}

Network::~Network() {
  for (int32_t i = 0; i < num_layers_; ++i) delete layers_[i];
}
