#include "forward_cnn/convolution_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Shape {
  int32_t num_input, input_h, input_w, num_output, kernel_h, kernel_w, stride, pad_h, pad_w;
  int32_t output_h() const { return (input_h + 2 * pad_h - kernel_h) / stride + 1; }
  int32_t output_w() const { return (input_w + 2 * pad_w - kernel_w) / stride + 1; }
};

std::unique_ptr<ConvolutionLayer> make_layer(const Shape& s) {
  return std::make_unique<ConvolutionLayer>(s.num_input, s.input_h, s.input_w, s.num_output, s.output_h(),
                                            s.output_w(), s.kernel_h, s.kernel_w, s.stride, s.pad_h, s.pad_w);
}

void fill_random(std::mt19937& rng, float* values, size_t count) {
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (size_t i = 0; i < count; ++i) values[i] = uniform(rng);
}

// The convolution written out tap by tap, in double precision.
std::vector<double> direct_convolution(const ConvolutionLayer& layer, const std::vector<float>& input) {
  const int32_t oh = layer.output_h_, ow = layer.output_w_;
  std::vector<double> out(static_cast<size_t>(layer.num_output_) * oh * ow);
  for (int32_t o = 0; o < layer.num_output_; ++o) {
    for (int32_t oy = 0; oy < oh; ++oy) {
      for (int32_t ox = 0; ox < ow; ++ox) {
        double sum = layer.bias_[o];
        for (int32_t c = 0; c < layer.num_input_; ++c) {
          for (int32_t ky = 0; ky < layer.kernel_h_; ++ky) {
            for (int32_t kx = 0; kx < layer.kernel_w_; ++kx) {
              const int32_t iy = oy * layer.stride_ + ky - layer.pad_h_;
              const int32_t ix = ox * layer.stride_ + kx - layer.pad_w_;
              if (iy < 0 || iy >= layer.input_h_ || ix < 0 || ix >= layer.input_w_) continue;
              const int32_t k = (c * layer.kernel_h_ + ky) * layer.kernel_w_ + kx;
              sum += double{layer.weights_(o, k)} *
                     input[(static_cast<size_t>(c) * layer.input_h_ + iy) * layer.input_w_ + ix];
            }
          }
        }
        out[(static_cast<size_t>(o) * oh + oy) * ow + ox] = sum;
      }
    }
  }
  return out;
}

void PrintTo(const Shape& s, std::ostream* out) {
  *out << s.num_input << "x" << s.input_h << "x" << s.input_w << " k" << s.kernel_h << "x" << s.kernel_w
       << " s" << s.stride << " p" << s.pad_h << "x" << s.pad_w;
}

class ConvolutionShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ConvolutionShapes, MatchesDirectConvolution) {
  const Shape shape = GetParam();
  auto layer = make_layer(shape);
  std::mt19937 rng(static_cast<uint32_t>(shape.input_h * 131 + shape.kernel_w * 7 + shape.stride));
  fill_random(rng, layer->weights_.data(), layer->weights_.size());
  fill_random(rng, layer->bias_, layer->num_output_);
  std::vector<float> input(static_cast<size_t>(shape.num_input) * shape.input_h * shape.input_w);
  fill_random(rng, input.data(), input.size());

  const size_t count = static_cast<size_t>(layer->num_output_) * layer->output_h_ * layer->output_w_;
  // One guard value past the end catches writes beyond the output.
  std::vector<float> output(count + 1, 12345.0f);
  layer->forward(input.data(), output.data());

  const std::vector<double> expected = direct_convolution(*layer, input);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_NEAR(output[i], expected[i], 1e-4 * (1.0 + std::fabs(expected[i]))) << "at " << i;
  }
  EXPECT_EQ(output[count], 12345.0f);
}

// Strides, borders wider than the kernel reach, non-square kernels, a kernel
// larger than the input, outputs that the truncating formula shortens.
INSTANTIATE_TEST_SUITE_P(
    RandomShapes, ConvolutionShapes,
    ::testing::Values(Shape{1, 5, 5, 1, 3, 3, 1, 0, 0}, Shape{2, 7, 6, 3, 3, 3, 1, 1, 1},
                      Shape{3, 9, 11, 2, 5, 3, 2, 2, 1}, Shape{2, 8, 5, 4, 1, 4, 3, 0, 2},
                      Shape{1, 5, 5, 2, 2, 2, 2, 0, 0}, Shape{1, 1, 1, 1, 3, 3, 3, 0, 0},
                      Shape{4, 6, 4, 3, 2, 5, 1, 3, 0}, Shape{15, 16, 8, 4, 5, 5, 4, 2, 2},
                      Shape{2, 10, 3, 5, 7, 1, 3, 4, 0}, Shape{3, 12, 12, 6, 4, 4, 5, 1, 3},
                      Shape{1, 128, 64, 2, 3, 3, 1, 0, 0}, Shape{1, 128, 64, 2, 3, 3, 1, 1, 1}));

TEST(ConvolutionLayer, UsesZerosForBorderTapsOfEdgeOutputs) {
  // 3 x 3 kernel of ones on a plane of ones: with a border of 1, corners see
  // 4 input values, edges 6 and the inside 9.
  auto layer = make_layer({1, 4, 5, 1, 3, 3, 1, 1, 1});
  ASSERT_EQ(layer->output_h_, 4);
  ASSERT_EQ(layer->output_w_, 5);
  layer->weights_.setOnes();
  layer->bias_[0] = 0.5f;
  std::vector<float> input(20, 1.0f), output(20);
  layer->forward(input.data(), output.data());
  const float expected[20] = {4.5f, 6.5f, 6.5f, 6.5f, 4.5f, 6.5f, 9.5f, 9.5f, 9.5f, 6.5f,
                              6.5f, 9.5f, 9.5f, 9.5f, 6.5f, 4.5f, 6.5f, 6.5f, 6.5f, 4.5f};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(output[i], expected[i]) << "at " << i;
}

TEST(ConvolutionLayer, OneByOneKernelMixesPlanesAtEachPosition) {
  auto layer = make_layer({2, 1, 3, 1, 1, 1, 1, 0, 0});
  layer->weights_ << 2.0f, -1.0f;
  layer->bias_[0] = 10.0f;
  const std::vector<float> input = {1, 2, 3, 10, 20, 30};
  std::vector<float> output(3);
  layer->forward(input.data(), output.data());
  EXPECT_EQ(output, (std::vector<float>{2.0f, -6.0f, -14.0f}));
}

TEST(ConvolutionLayer, TapsOnTheBorderGiveZerosInTheColumnMatrix) {
  // Three input rows of 7, a border of 2 rows, a 3 x 2 kernel, stride 3: two
  // output rows of one column. Output row 0 sees border rows -2 and -1
  // through kernel rows 0 and 1; output row 1 sees border row 3 through
  // kernel row 2. Whatever the input holds, those taps read 0.
  auto layer = make_layer({1, 3, 2, 1, 3, 2, 3, 2, 0});
  ASSERT_EQ(layer->output_h_, 2);
  ASSERT_EQ(layer->output_w_, 1);
  std::vector<float> input(6, 7.0f), output(2);
  layer->col_buffer_.setConstant(99.0f);
  layer->forward(input.data(), output.data());
  RowMajorMatrix expected(6, 2);
  expected << 0, 7, 0, 7, 0, 7, 0, 7, 7, 0, 7, 0;
  EXPECT_EQ(layer->col_buffer_, expected);
}

TEST(ConvolutionLayer, OutputIsTheKernelProductPlusBias) {
  // Shapes on both sides of Eigen's switch from a coefficient-wise to a
  // blocked product, including the first layer of the default network.
  const Shape shapes[] = {{1, 3, 3, 2, 2, 2, 1, 0, 0},
                          {3, 9, 7, 5, 3, 3, 1, 1, 1},
                          {16, 32, 16, 32, 3, 3, 1, 1, 1},
                          {15, 128, 64, 16, 5, 5, 1, 2, 2}};
  std::mt19937 rng(7);
  for (const Shape& shape : shapes) {
    auto layer = make_layer(shape);
    fill_random(rng, layer->weights_.data(), layer->weights_.size());
    fill_random(rng, layer->bias_, layer->num_output_);
    std::vector<float> input(static_cast<size_t>(shape.num_input) * shape.input_h * shape.input_w);
    fill_random(rng, input.data(), input.size());
    std::vector<float> output(static_cast<size_t>(layer->output_matrix_.size()));
    layer->forward(input.data(), output.data());

    // Evaluated into the row-major result, the product may sum in another
    // order than the column-major default, so the two agree to rounding; the
    // copy-out adds each plane's bias to exactly the product the layer kept.
    RowMajorMatrix ordinary;
    ordinary = layer->weights_ * layer->col_buffer_;
    ASSERT_TRUE(ordinary.isApprox(layer->output_matrix_, 1e-5f))
        << "input " << shape.input_h << " x " << shape.input_w;
    const int64_t n = ordinary.cols();
    for (int64_t i = 0; i < ordinary.size(); ++i) {
      ASSERT_EQ(output[i], layer->bias_[i / n] + layer->output_matrix_.data()[i]) << "at " << i;
    }
  }
}

TEST(ConvolutionLayer, RepeatedCallsGiveIdenticalBits) {
  auto layer = make_layer({3, 10, 8, 4, 3, 3, 2, 1, 1});
  std::mt19937 rng(3);
  fill_random(rng, layer->weights_.data(), layer->weights_.size());
  fill_random(rng, layer->bias_, layer->num_output_);
  std::vector<float> input(240);
  fill_random(rng, input.data(), input.size());
  const size_t count = layer->output_matrix_.size();
  std::vector<float> first(count), second(count);
  layer->forward(input.data(), first.data());
  layer->forward(input.data(), second.data());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), count * sizeof(float)), 0);
}

struct WrongOutput {
  const char* name;
  int32_t input, kernel, stride, output_h, output_w;
  const char* report;
};

void PrintTo(const WrongOutput& c, std::ostream* out) { *out << c.name; }

class ConvolutionWrongOutputDeathTest : public ::testing::TestWithParam<WrongOutput> {};

TEST_P(ConvolutionWrongOutputDeathTest, StopsWithReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WrongOutput c = GetParam();
  ConvolutionLayer layer(1, c.input, c.input, 1, c.output_h, c.output_w, c.kernel, c.kernel, c.stride, 0, 0);
  std::vector<float> input(static_cast<size_t>(c.input) * c.input, 0.0f), output(64);
  EXPECT_EXIT(layer.forward(input.data(), output.data()), ::testing::ExitedWithCode(EXIT_FAILURE), c.report);
}

// Input 5, kernel 2, stride 2 needs 2 (the formula truncates; 3 would be
// rounding up). The height is tested first.
INSTANTIATE_TEST_SUITE_P(
    Reports, ConvolutionWrongOutputDeathTest,
    ::testing::Values(
        WrongOutput{
            "HeightRoundedUp", 5, 2, 2, 3, 2,
            "forward_cnn/convolution_layer.cpp:57: .*output_h == \\(input_h \\+ 2 \\* pad_h_ - kernel_h_\\) "
            "/ stride_ \\+ 1"},
        WrongOutput{
            "WidthShort", 5, 2, 2, 2, 1,
            "forward_cnn/convolution_layer.cpp:58: .*output_w == \\(input_w \\+ 2 \\* pad_w_ - kernel_w_\\) "
            "/ stride_ \\+ 1"},
        WrongOutput{"BothWrongReportsHeight", 5, 2, 2, 1, 1, "convolution_layer.cpp:57:"}),
    [](const ::testing::TestParamInfo<WrongOutput>& info) { return std::string(info.param.name); });

TEST(ConvolutionLayer, SingleInputWithLargerKernelPassesTheTest) {
  // (1 - 3) / 3 + 1 = 1: the output of 1 is valid and its outer taps read zero.
  auto layer = make_layer({1, 1, 1, 1, 3, 3, 3, 0, 0});
  layer->weights_.setOnes();
  layer->bias_[0] = 0.0f;
  const float input = 4.0f;
  float output = 0.0f;
  layer->forward(&input, &output);
  EXPECT_EQ(output, 4.0f);
}

}  // namespace
