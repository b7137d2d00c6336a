#pragma once

#include <array>
#include <cstdint>
#include <string>

// The eleven integers of a convolution or pooling head, in file order.
struct WindowHead {
  int32_t num_input;
  int32_t input_h;
  int32_t input_w;
  int32_t num_output;
  int32_t output_h;
  int32_t output_w;
  int32_t kernel_h;
  int32_t kernel_w;
  int32_t stride;
  int32_t pad_h;
  int32_t pad_w;
};

// Each returns an empty string when a layer with this head can be built and
// run inside the network's buffers, or else the reason why not. All size
// arithmetic is 64-bit so that no product of file values can overflow.
std::string check_convolution_head(const WindowHead& head);
std::string check_pooling_head(const WindowHead& head);
std::string check_inner_product_head(int32_t num_input, int32_t num_output);

// Empty when a layer that reads `reads` floats finds that many in front of
// it: `written` floats from the layer before, or the input planes when
// `first`. Reading fewer is fine; reading more would see values that no
// layer of this pass wrote.
std::string check_layer_input(int64_t reads, int64_t written, bool first);
