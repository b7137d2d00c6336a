/*
 * Exercises a feed-forward network in which each layer reads one buffer and writes the next. The
 * tests take a heap-allocated network from make_network, fill layers_, num_layers_ and output_ by
 * hand, write input through input_ and call run. A small recording layer notes the pointers it is
 * handed, so the wiring of the buffers is checked along with the values in them.
 */
#include "forward_cnn/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "forward_cnn/max_pooling_layer.h"
#include "tests/forward_cnn/test_files.h"

namespace {

// Writes one more than its first input value, and records where it read and
// wrote.
class StepLayer : public Layer {
 public:
  // The sizes are all 1, so a network ending in this layer has an output_count() of 1. The call
  // list is borrowed and must stay alive while forward can still run.
  explicit StepLayer(std::vector<std::pair<const float*, float*>>* calls) : calls_(calls) {
    num_input_ = num_output_ = input_h_ = input_w_ = output_h_ = output_w_ = 1;
  }
  void forward(const float* input, float* output) override {
    calls_->push_back({input, output});
    output[0] = input[0] + 1.0f;
  }

 private:
  std::vector<std::pair<const float*, float*>>* calls_;
};

TEST(Network, CreatedEmptyWithInputAtBufferZero) {
  auto network = make_network();
  EXPECT_EQ(network->num_layers_, 0);
  EXPECT_EQ(network->input_, network->buffers_[0]);
  // The buffers lie back to back: buffer 10 starts exactly ten buffer lengths after buffer 0.
  EXPECT_EQ(network->buffers_[10] - network->buffers_[0], 10 * kBufferFloats);
}

TEST(Network, InputBufferStartsZeroed) {
  // Built over memory full of garbage, so the test sees what the constructor
  // itself writes.
  std::unique_ptr<unsigned char[]> raw(new unsigned char[sizeof(Network)]);
  // A float with all its bits set is a NaN, which equals nothing, so an element the constructor
  // skipped fails the comparison with zero.
  std::memset(raw.get(), 0xFF, sizeof(Network));
  Network* network = new (raw.get()) Network;
  const float* input = network->buffers_[0];
  EXPECT_TRUE(std::all_of(input, input + kBufferFloats, [](float v) { return v == 0.0f; }));
  // An object made by placement new needs its destructor called by hand, since raw frees plain
  // bytes.
  network->~Network();
}

TEST(Network, WithoutLayersReturnsItsInput) {
  auto network = make_network();
  network->input_[0] = 3.0f;
  network->input_[kDefaultInputFloats - 1] = 4.0f;
  network->run();
  EXPECT_EQ(network->output_, network->buffers_[0]);
  EXPECT_EQ(network->output_[0], 3.0f);
  EXPECT_EQ(network->output_[kDefaultInputFloats - 1], 4.0f);
  EXPECT_EQ(network->output_count(), 15 * 128 * 64);
  EXPECT_EQ(network->input_count(), 15 * 128 * 64);
}

class NetworkChain : public ::testing::TestWithParam<int> {};

TEST_P(NetworkChain, LayerIReadsBufferIAndWritesBufferIPlusOne) {
  const int layers = GetParam();
  auto network = make_network();
  std::vector<std::pair<const float*, float*>> calls;
  for (int i = 0; i < layers; ++i) network->layers_[i] = new StepLayer(&calls);
  network->num_layers_ = layers;
  // A chain of n layers ends in buffer n, and output_ has to be pointed there by hand.
  network->output_ = network->buffers_[layers];
  network->input_[0] = 0.0f;

  // The second pass shows that a run leaves nothing behind that changes the next one.
  for (int pass = 0; pass < 2; ++pass) {
    calls.clear();
    network->run();
    ASSERT_EQ(static_cast<int>(calls.size()), layers);
    for (int i = 0; i < layers; ++i) {
      EXPECT_EQ(calls[i].first, network->buffers_[i]);
      EXPECT_EQ(calls[i].second, network->buffers_[i + 1]);
      // The input is 0 and each layer adds 1, so buffer 3 starts with 3.
      EXPECT_EQ(network->buffers_[i + 1][0], static_cast<float>(i + 1));
    }
    EXPECT_EQ(network->input_[0], 0.0f);  // the input survives the pass
  }
  EXPECT_EQ(network->output_[0], static_cast<float>(layers));
  EXPECT_EQ(network->output_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NetworkChain, ::testing::Values(1, 2, kMaxLayers));

TEST(Network, InputCountOfPoolingFirstCountsThePlanesItReads) {
  auto network = make_network();
  // The leading 3 does not enter the count: the expected input is 2 * 4 * 4 = 32 floats, not 3 * 4
  // * 4 = 48.
  network->layers_[0] = new MaxPoolingLayer(3, 4, 4, 2, 2, 2, 2, 2, 2, 0, 0);
  network->num_layers_ = 1;
  EXPECT_EQ(network->input_count(), 2 * 4 * 4);
  EXPECT_EQ(network->output_count(), 2 * 2 * 2);
}

}  // namespace
