#pragma once

#include <cstdint>

// Base of every layer of the network engine. The six shape fields are set
// when the layer is built and never change afterwards.
class Layer {
 public:
  virtual ~Layer() = default;
  // Reads the layer's input from the start of `input` and writes its output
  // from the start of `output`; the two never overlap.
  virtual void forward(const float* input, float* output) {
    (void)input;
    (void)output;
  }

  int32_t num_output_ = 0;
  int32_t num_input_ = 0;
  int32_t input_w_ = 0;
  int32_t input_h_ = 0;
  int32_t output_h_ = 0;
  int32_t output_w_ = 0;

 protected:
  // Sets the six shape fields from the input and output shapes, each given
  // as planes, height, width.
  void set_shape(int32_t num_input, int32_t input_h, int32_t input_w, int32_t num_output, int32_t output_h,
                 int32_t output_w) {
    num_input_ = num_input;
    input_h_ = input_h;
    input_w_ = input_w;
    num_output_ = num_output;
    output_h_ = output_h;
    output_w_ = output_w;
  }
};
