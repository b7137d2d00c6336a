/*
 * Writes small network descriptions to files in a scratch directory, loads them and compares the
 * resulting layers, status and diagnostic lines with worked expectations. The helper functions
 * build section text from numbers, so a test can join sections with + and spoil just one value.
 * The fixture holds one network and one diagnostics stream; the stream is cleared before each
 * load, while the network carries over between loads of the same test, which lets tests observe
 * replacement. Parameterised suites cover the activation tags, the echoing of odd tokens and the
 * rejected files. The last tests call the network's own load method, which ends the process on
 * failure and therefore has to run in a child process.
 */
#include "forward_cnn/network_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "forward_cnn/activation_layers.h"
#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/inner_product_layer.h"
#include "forward_cnn/max_pooling_layer.h"
#include "tests/forward_cnn/test_files.h"

namespace {

// Readable names for parameterised cases in test listings.
struct Rejection;
struct ActivationTag;
// GoogleTest finds these overloads through the argument's namespace when it prints a parameter.
// Without them it would fall back to dumping the bytes of the struct.
void PrintTo(const Rejection& c, std::ostream* out);
void PrintTo(const ActivationTag& c, std::ostream* out);

// Section texts with descriptive labels; `values` are the weights and biases.
std::string inner_product(int n_in, int n_out, const std::string& values) {
  // The caller supplies the values in file order: n_in weights for each output in turn, then n_out
  // biases, so 2 inputs and 3 outputs need 6 + 3 = 9 numbers. Cases that must fail on the sizes
  // alone pass an empty string.
  return "[InnerProductLayer]\nnum_input " + std::to_string(n_in) + "\nnum_output " + std::to_string(n_out) +
         "\n" + values + "\n";
}

// Turns the integers into "label number" lines in the order in which the loader reads them. The
// position decides the meaning and the label is only there for the reader, so the order of this
// table must match the loader's.
std::string window_head(const std::vector<int>& ints) {
  static const char* const names[] = {"num_input", "input_h",  "input_w",  "num_output",
                                      "output_h",  "output_w", "kernel_h", "kernel_w",
                                      "stride",    "pad_h",    "pad_w"};
  std::string text;
  // The modulo keeps the label lookup inside the table even if a caller passes more than eleven
  // integers.
  for (size_t i = 0; i < ints.size(); ++i)
    text += std::string(names[i % 11]) + " " + std::to_string(ints[i]) + "\n";
  return text;
}

// The values are the weights of each output in turn, followed by one bias per output. With 2 input
// planes, a 2 x 3 kernel and 2 outputs that is 2 * 12 weights and then 2 biases.
std::string convolution(const std::vector<int>& head, const std::string& values) {
  return "[ConvolutionLayer]\n" + window_head(head) + values + "\n";
}

// Pooling has one integer more than a convolution, placed before the shared eleven, and no weights
// or biases after them.
std::string pooling(int method, const std::vector<int>& head) {
  return "[PoolingLayer]\npool " + std::to_string(method) + "\n" + window_head(head);
}

// A run of `count` copies of `value`.
std::string repeat(const std::string& value, int64_t count) {
  // Each copy ends in a space, so the result can be joined directly to a following section without
  // its last token merging with the tag.
  std::string text;
  for (int64_t i = 0; i < count; ++i) text += value + " ";
  return text;
}

// GoogleTest builds a new fixture object for each test, so no network or diagnostics leak from one
// test to another. Within a test, repeated loads act on the same network.
class LoaderTest : public ::testing::Test {
 protected:
  // Loads `text` as a file into network_; diagnostics_ collects the lines.
  LoadResult load_text(const std::string& text) { return load_path(dir_.write("net.txt", text)); }
  LoadResult load_path(const std::string& path) {
    // Without this reset the lines of an earlier load would be counted again, for example in tests
    // that load in a loop.
    diagnostics_.str("");
    return load_network(*network_, path, diagnostics_);
  }
  // Splits at newlines and drops them, so expectations are written without a line end. Empty
  // diagnostics give an empty vector, which is why callers check for that before they use the
  // first or last line.
  std::vector<std::string> diagnostic_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(diagnostics_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The result is null when the layer has another dynamic type, so a null check on it is also the
  // test that the tag built the right class.
  template <typename T>
  T* layer(int i) {
    return dynamic_cast<T*>(network_->layers_[i]);
  }

  ScratchDir dir_;
  std::unique_ptr<Network> network_ = make_network();
  std::ostringstream diagnostics_;
};

// Text without tokens is a valid network rather than an error. With no layer to write a result,
// the output pointer is the first buffer, the same one the input goes into.
TEST_F(LoaderTest, EmptyOrBlankFileGivesNoLayers) {
  for (const char* text : {"", " \t\r\n\v\f  \n"}) {
    const LoadResult result = load_text(text);
    EXPECT_EQ(result.status, LoadStatus::kLoaded);
    EXPECT_EQ(network_->num_layers_, 0);
    EXPECT_EQ(network_->output_, network_->buffers_[0]);
    EXPECT_EQ(diagnostics_.str(), "");
  }
}

TEST_F(LoaderTest, AnythingButARegularFileIsNotFound) {
  // A FIFO without a writer would block the open, and a device would stream
  // without end: both are refused before a byte is read.
  const std::string fifo = (dir_.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path :
       {(dir_.path() / "absent.txt").string(), dir_.path().string(), fifo, std::string("/dev/zero")}) {
    const LoadResult result = load_path(path);
    EXPECT_EQ(result.status, LoadStatus::kNotFound);
    // The returned message and the printed line carry the same text; only the printed one ends in
    // a newline.
    EXPECT_EQ(diagnostics_.str(), "not found " + path + "\n");
    EXPECT_EQ(result.message, "not found " + path);
  }
}

TEST_F(LoaderTest, ConvolutionSectionFillsHeadWeightsAndBias) {
  // 2 input planes of 3 x 4, 2 outputs, 2 x 3 kernel, stride 1, border 0 x 1:
  // K = 12 weights per output, written in the matrix's storage order.
  std::string weights;
  // Every weight has a different value, its file position plus 0.5, so a weight stored at the
  // wrong row or column shows up. The two biases follow the 24 weights, and the second one also
  // checks exponent notation.
  for (int i = 0; i < 24; ++i) weights += std::to_string(i) + ".5 ";
  ASSERT_EQ(load_text(convolution({2, 3, 4, 2, 2, 4, 2, 3, 1, 0, 1}, weights + "-1 2e-1")).status,
            LoadStatus::kLoaded);
  ASSERT_EQ(network_->num_layers_, 1);
  auto* conv = layer<ConvolutionLayer>(0);
  ASSERT_NE(conv, nullptr);
  const int32_t fields[] = {conv->num_input_, conv->input_h_,  conv->input_w_,  conv->num_output_,
                            conv->output_h_,  conv->output_w_, conv->kernel_h_, conv->kernel_w_,
                            conv->stride_,    conv->pad_h_,    conv->pad_w_};
  const int32_t expected[] = {2, 3, 4, 2, 2, 4, 2, 3, 1, 0, 1};
  EXPECT_TRUE(std::equal(fields, fields + 11, expected));
  ASSERT_EQ(conv->weights_.rows(), 2);
  ASSERT_EQ(conv->weights_.cols(), 12);
  // (o, c, ky, kx) = (1, 1, 0, 2) is file position 12 + (1 * 2 + 0) * 3 + 2.
  EXPECT_EQ(conv->weights_(1, (1 * 2 + 0) * 3 + 2), 20.5f);
  EXPECT_EQ(conv->weights_(0, 0), 0.5f);
  EXPECT_EQ(conv->bias_[0], -1.0f);
  EXPECT_EQ(conv->bias_[1], 0.2f);
  // The output pointer follows the number of layers: buffer 0 for none, buffer 1 after one layer,
  // buffer 2 after two.
  EXPECT_EQ(network_->output_, network_->buffers_[1]);
}

TEST_F(LoaderTest, InnerProductWeightsRunOutputByOutput) {
  // With 2 inputs and 3 outputs the first six numbers are weights, in pairs per output, and 7, 8
  // and 9 are the biases. The double space between them has no meaning to the loader.
  ASSERT_EQ(load_text(inner_product(2, 3, "1 2 3 4 5 6  7 8 9")).status, LoadStatus::kLoaded);
  auto* ip = layer<InnerProductLayer>(0);
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(ip->num_input_, 2);
  EXPECT_EQ(ip->num_output_, 3);
  EXPECT_EQ(ip->weights_[1 * 2 + 1], 4.0f);  // the fourth weight: input 1 to output 1
  EXPECT_EQ(ip->bias_[2], 9.0f);
}

// The integer must be present and must parse, but its value changes neither the layer class nor
// the eleven fields after it. A word in its place is rejected, as the case WordForPoolingMethod
// shows.
TEST_F(LoaderTest, PoolingIgnoresItsFirstInteger) {
  for (int method : {0, 1, -7}) {
    ASSERT_EQ(load_text(pooling(method, {3, 4, 6, 3, 2, 3, 2, 2, 2, 0, 0})).status, LoadStatus::kLoaded);
    auto* pool = layer<MaxPoolingLayer>(0);
    ASSERT_NE(pool, nullptr) << method;
    const int32_t fields[] = {pool->num_input_, pool->input_h_,  pool->input_w_,  pool->num_output_,
                              pool->output_h_,  pool->output_w_, pool->kernel_h_, pool->kernel_w_,
                              pool->stride_,    pool->pad_h_,    pool->pad_w_};
    const int32_t expected[] = {3, 4, 6, 3, 2, 3, 2, 2, 2, 0, 0};
    EXPECT_TRUE(std::equal(fields, fields + 11, expected)) << method;
  }
}

struct ActivationTag {
  const char* tag;
  const char* kind;  // "sigmoid", "relu" or "softmax"
};

void PrintTo(const ActivationTag& c, std::ostream* out) { *out << c.tag; }

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class ActivationTagTest : public LoaderTest, public ::testing::WithParamInterface<ActivationTag> {};

TEST_P(ActivationTagTest, BuildsItsLayerWithThePreviousOutputShape) {
  // After a convolution with 16 planes of 128 x 64.
  const std::string conv = convolution({1, 128, 64, 16, 128, 64, 1, 1, 1, 0, 0}, repeat("0.5", 32));
  ASSERT_EQ(load_text(conv + GetParam().tag + "\n").status, LoadStatus::kLoaded);
  ASSERT_EQ(network_->num_layers_, 2);
  const Layer* activation = network_->layers_[1];
  const std::string kind = GetParam().kind;
  // Comparing each cast with the expected kind checks both directions: the right class is built,
  // and the layer is not one of the other two.
  EXPECT_EQ(dynamic_cast<const SigmoidLayer*>(activation) != nullptr, kind == "sigmoid");
  EXPECT_EQ(dynamic_cast<const ReLULayer*>(activation) != nullptr, kind == "relu");
  EXPECT_EQ(dynamic_cast<const SoftmaxLayer*>(activation) != nullptr, kind == "softmax");
  EXPECT_EQ(activation->num_input_, 16);
  EXPECT_EQ(activation->num_output_, 16);
  EXPECT_EQ(activation->input_h_, 128);
  EXPECT_EQ(activation->output_h_, 128);
  EXPECT_EQ(activation->input_w_, 64);
  EXPECT_EQ(activation->output_w_, 64);
  EXPECT_EQ(network_->output_, network_->buffers_[2]);
  EXPECT_EQ(diagnostics_.str(), "");
}

// Five tags lead to three classes. The two loss tags build the same layers as plain sigmoid and
// softmax.
INSTANTIATE_TEST_SUITE_P(Tags, ActivationTagTest,
                         ::testing::Values(ActivationTag{"[SigmoidLayer]", "sigmoid"},
                                           ActivationTag{"[SigmoidCrossEntropyLossLayer]", "sigmoid"},
                                           ActivationTag{"[ReLULayer]", "relu"},
                                           ActivationTag{"[SoftmaxLayer]", "softmax"},
                                           ActivationTag{"[SoftmaxWithLossLayer]", "softmax"}));

TEST_F(LoaderTest, ActivationAfterInnerProductHasOnePlanePerOutput) {
  // The six weights and two biases use up the eight numbers, so the next token is read as a tag.
  // The file ends right after that tag, without a newline.
  ASSERT_EQ(load_text(inner_product(3, 2, "1 2 3 4 5 6 7 8") + "[ReLULayer]").status, LoadStatus::kLoaded);
  const Layer* relu = network_->layers_[1];
  EXPECT_EQ(relu->num_output_, 2);
  EXPECT_EQ(relu->output_h_, 1);
  EXPECT_EQ(relu->output_w_, 1);
}

// The loader skips one token before each integer of a head without looking at it. In the second
// text the labels of the inner product are "12" and even "[ReLULayer]", which must not start a
// section: the head is still 4 inputs and 1 output, and two layers result.
TEST_F(LoaderTest, LabelsCanBeAnyToken) {
  const std::string descriptive =
      pooling(0, {1, 4, 4, 1, 2, 2, 2, 2, 2, 0, 0}) + inner_product(4, 1, "1 2 3 4 0.5");
  const std::string plain =
      "[PoolingLayer] x 0 x 1 x 4 x 4 x 1 x 2 x 2 x 2 x 2 x 2 x 0 x 0 "
      "[InnerProductLayer] 12 4 [ReLULayer] 1 1 2 3 4 0.5";
  std::vector<float> outputs;
  for (const std::string& text : {descriptive, plain}) {
    ASSERT_EQ(load_text(text).status, LoadStatus::kLoaded);
    ASSERT_EQ(network_->num_layers_, 2);
    for (int i = 0; i < 16; ++i) network_->input_[i] = static_cast<float>(i);
    network_->run();
    outputs.push_back(network_->output_[0]);
  }
  // On a 4 x 4 plane holding 0 to 15, the maxima of the 2 x 2 quarters are 5, 7, 13 and 15. The
  // weighted sum is 5 + 14 + 39 + 60 + 0.5 = 118.5, which float holds exactly, so an exact
  // comparison is fine.
  EXPECT_EQ(outputs[0], 5 * 1 + 7 * 2 + 13 * 3 + 15 * 4 + 0.5f);
  EXPECT_EQ(outputs[1], outputs[0]);
}

TEST_F(LoaderTest, UnknownSectionGivesOneReadErrorPerTokenAndLoadingGoesOn) {
  // The unknown tag does not open a section to be skipped: its labels and numbers are each
  // reported as stray tokens until the next known tag. Tokens end at whitespace only, so
  // "[reluLayer][ReLULayer]" is a single unknown token and builds no layer.
  const std::string text = inner_product(1, 1, "2 0") + "[DropoutLayer]\nratio 5\nscale -2\n" +
                           "[reluLayer][ReLULayer]\n" + "[ReLULayer]";
  ASSERT_EQ(load_text(text).status, LoadStatus::kLoaded);
  const std::vector<std::string> expected = {
      "read error [DropoutLayer]?", "read error ratio?", "read error 5?",
      "read error scale?",          "read error -2?",    "read error [reluLayer][ReLULayer]?"};
  EXPECT_EQ(diagnostic_lines(), expected);
  ASSERT_EQ(network_->num_layers_, 2);
  EXPECT_NE(layer<InnerProductLayer>(0), nullptr);
  EXPECT_NE(layer<ReLULayer>(1), nullptr);
}

// The limit itself is still accepted. One stray token more adds no further "read error" line but
// ends the load with the "invalid network" line, so there are 32 + 1 lines, and the valid layer
// behind the junk is not loaded.
TEST_F(LoaderTest, ThirtyTwoReadErrorsAreTheMost) {
  const std::string layer = inner_product(1, 1, "1 0");
  ASSERT_EQ(load_text(repeat("junk", kMaxReadErrors) + layer).status, LoadStatus::kLoaded);
  EXPECT_EQ(diagnostic_lines().size(), size_t{kMaxReadErrors});
  EXPECT_EQ(network_->num_layers_, 1);
  ASSERT_EQ(load_text(repeat("junk", kMaxReadErrors + 1) + layer).status, LoadStatus::kInvalid);
  const std::vector<std::string> lines = diagnostic_lines();
  ASSERT_EQ(lines.size(), size_t{kMaxReadErrors} + 1);
  EXPECT_EQ(lines.back().rfind("invalid network ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find(": more than 32 tokens that are not tags (the next: 'junk')"),
            std::string::npos)
      << lines.back();
}

TEST_F(LoaderTest, RandomBytesGiveFewPrintableLinesAndNoNetwork) {
  // The fixed seed makes the bytes the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(200000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  EXPECT_EQ(load_text(bytes).status, LoadStatus::kInvalid);
  const std::vector<std::string> lines = diagnostic_lines();
  EXPECT_LE(lines.size(), size_t{kMaxReadErrors} + 1);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 300u);
    // Space to tilde is the printable ASCII range. Newlines were already removed by the split, and
    // any other control or high byte must have been escaped by the loader.
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
  }
  EXPECT_EQ(network_->num_layers_, 0);
}

struct Echo {
  const char* name;
  std::string text;   // the file
  std::string shown;  // the diagnostic line that echoes its token
};

void PrintTo(const Echo& c, std::ostream* out) { *out << c.name; }

class LoaderEcho : public LoaderTest, public ::testing::WithParamInterface<Echo> {};

// The load status is ignored here, since only the echoed text matters. Just the start of the first
// line is compared, with a length taken from the expectation.
TEST_P(LoaderEcho, EscapesAndCutsEchoedTokens) {
  load_text(GetParam().text);
  const std::vector<std::string> lines = diagnostic_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(0, GetParam().shown.size()), GetParam().shown);
  // Nothing that frames a protocol message, so no reply can be forged.
  EXPECT_EQ(diagnostics_.str().find('\0'), std::string::npos);
  EXPECT_EQ(diagnostics_.str().find('\r'), std::string::npos);
}

// The explicit length 11 is needed because a string built from a plain literal would stop at the
// first NUL. NUL does not separate tokens, so the whole text is echoed as one. The backslash is
// escaped too, as \x5c, so a literal backslash in a file can't be mistaken for the start of an
// escape. A token of 100 letters is cut to 64 plus three dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderEcho,
    ::testing::Values(
        Echo{"NulFramedReply", std::string("x\0READYOK\0y", 11), "read error x\\x00READYOK\\x00y?"},
        Echo{"ControlBytes", "READYOK\x1b[2J\x7f", "read error READYOK\\x1b[2J\\x7f?"},
        Echo{"BackslashAndHighBytes", "c:\\x\xc3\xa9", "read error c:\\x5cx\\xc3\\xa9?"},
        Echo{"LongTokenIsCut", std::string(100, 'a'), "read error " + std::string(64, 'a') + "...?"}),
    [](const ::testing::TestParamInfo<Echo>& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, ReasonEchoesTheTokenEscaped) {
  // The length 10 covers "1", a space, the NUL and seven letters. The 1 is taken as the weight, so
  // the token with the NUL lands where the single bias is expected.
  ASSERT_EQ(load_text(inner_product(1, 1, std::string("1 \0READYOK", 10))).status, LoadStatus::kInvalid);
  EXPECT_NE(diagnostics_.str().find("'\\x00READYOK' is not a number (bias 1 of 1)"), std::string::npos)
      << diagnostics_.str();
}

TEST_F(LoaderTest, LayerMayReadFewerValuesThanTheLayerBeforeWrites) {
  // 3 -> 4, then an inner product over the first two values, then pooling
  // over one plane of 1 x 1.
  ASSERT_EQ(load_text(inner_product(3, 4, repeat("1", 16)) + inner_product(2, 1, "1 1 0") +
                      pooling(0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}))
                .status,
            LoadStatus::kLoaded);
  // The sixteen ones of the first layer are 3 * 4 weights and 4 biases. Reading fewer values than
  // were written is allowed; reading more is rejected, as the cases further down show.
  EXPECT_EQ(network_->num_layers_, 3);
}

// Ten is the highest accepted number of layers; eleven are rejected below. The result then lies in
// buffer 10, so a full network uses eleven buffers.
TEST_F(LoaderTest, TenLayersLoadAndRun) {
  // An inner product y = 2x - 3, then nine ReLU layers.
  std::string text = inner_product(1, 1, "2 -3");
  for (int i = 0; i < 9; ++i) text += "[ReLULayer]\n";
  ASSERT_EQ(load_text(text).status, LoadStatus::kLoaded);
  ASSERT_EQ(network_->num_layers_, 10);
  EXPECT_EQ(network_->output_, network_->buffers_[10]);
  // The inputs cover both sides of the ReLU: 5 gives 2 * 5 - 3 = 7, which passes through all nine
  // layers, and 1 gives -1, which becomes 0.
  for (float x : {5.0f, 1.0f}) {
    network_->input_[0] = x;
    network_->run();
    EXPECT_EQ(network_->output_[0], std::max(0.0f, 2 * x - 3)) << x;
  }
}

TEST_F(LoaderTest, LoadedNetworkRunsTheLayersInOrder) {
  // Pooling 1 x 2 x 2 to 1 x 1 x 1, inner product to 2 values, softmax:
  // the maximum 4 becomes logits 4 and -4.
  const std::string text = pooling(0, {1, 2, 2, 1, 1, 1, 2, 2, 1, 0, 0}) + inner_product(1, 2, "1 -1 0 0") +
                           "[SoftmaxWithLossLayer]";
  ASSERT_EQ(load_text(text).status, LoadStatus::kLoaded);
  const float input[] = {1, 4, -2, 3};
  std::copy(input, input + 4, network_->input_);
  network_->run();
  EXPECT_EQ(network_->output_count(), 2);
  EXPECT_EQ(network_->input_count(), 4);
  const float sum = std::exp(4.0f) + std::exp(-4.0f);
  // The comparison is exact, so the expected value is formed with the same float operations: the
  // exponentials summed in output order, then one division.
  EXPECT_EQ(network_->output_[0], std::exp(4.0f) / sum);
  EXPECT_EQ(network_->output_[1], std::exp(-4.0f) / sum);
  // The first result has to be copied, because the second run writes into the same output buffer.
  // Equal bytes show that a run leaves no state behind that changes the next one, and the final
  // check shows that the input buffer is not overwritten.
  std::vector<float> first(network_->output_, network_->output_ + 2);
  network_->run();
  EXPECT_EQ(std::memcmp(first.data(), network_->output_, 2 * sizeof(float)), 0);
  EXPECT_TRUE(std::equal(input, input + 4, network_->input_));
}

// A second load does not append: two layers are followed by one. A load that fails because the
// file is absent also leaves the network empty instead of keeping the earlier layers.
TEST_F(LoaderTest, LoadingAgainReplacesTheLayers) {
  ASSERT_EQ(load_text(inner_product(1, 1, "1 0") + "[ReLULayer]").status, LoadStatus::kLoaded);
  ASSERT_EQ(load_text(inner_product(2, 1, "1 1 0")).status, LoadStatus::kLoaded);
  EXPECT_EQ(network_->num_layers_, 1);
  EXPECT_EQ(network_->layers_[0]->num_input_, 2);
  EXPECT_EQ(load_path((dir_.path() / "absent").string()).status, LoadStatus::kNotFound);
  EXPECT_EQ(network_->num_layers_, 0);
}

// Each case is a file that must be refused. The reason is matched as a substring, so it can name
// just the part that tells this failure from the others.
struct Rejection {
  const char* name;
  std::string text;
  const char* reason;  // a part of the reason
};

void PrintTo(const Rejection& c, std::ostream* out) { *out << c.name; }

class LoaderRejection : public LoaderTest, public ::testing::WithParamInterface<Rejection> {};

// The refusal is the last line and equals the returned message. Lines before it may only be read
// errors, as for a file that starts with an unknown tag. Even when the first layer was complete
// and the second one failed, no layer may remain.
TEST_P(LoaderRejection, RejectsWithOneLineAndNoLayers) {
  const std::string path = dir_.write("net.txt", GetParam().text);
  const LoadResult result = load_path(path);
  EXPECT_EQ(result.status, LoadStatus::kInvalid);
  const std::vector<std::string> lines = diagnostic_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), result.message);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(result.message.rfind("invalid network " + path + ": ", 0), 0u) << result.message;
  EXPECT_NE(result.message.find(GetParam().reason), std::string::npos) << result.message;
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("read error ", 0), 0u) << lines[i];
  EXPECT_EQ(network_->num_layers_, 0);
  EXPECT_EQ(network_->output_, network_->buffers_[0]);
}

// One inner product and ten sigmoid layers make eleven, one above the limit.
std::string eleven_layers() {
  std::string text = inner_product(1, 1, "1 0");
  for (int i = 0; i < 10; ++i) text += "[SigmoidLayer]\n";
  return text;
}

const std::string kOneByOne = "1 0.5";  // weight and bias of a 1-plane 1 x 1 convolution

// Cases with empty values must fail on the head alone; if the size checks came after the weights,
// the reason would be that the file ends. Pooling reads num_output planes, so 2 * 400 * 400 =
// 320000 counts although num_input is 1. Three sizes of 2147483647 have a product beyond 64 bits
// and must still be refused. For pooling along the height, the third window starts at 2 * 2 = 4,
// outside rows 0 to 3. The column matrix has 4097 * 4097 * 4 = 67141636 floats, and the fifteen
// input planes hold 15 * 128 * 64 = 122880.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderRejection,
    ::testing::Values(
        Rejection{"MoreThanTenLayers", eleven_layers(), "more than 10 layers (layer 11 [SigmoidLayer])"},
        Rejection{"ConvolutionInputTooLarge", convolution({4, 256, 256, 1, 256, 256, 1, 1, 1, 0, 0}, ""),
                  "input of 262144 floats exceeds the buffer of 200000"},
        Rejection{"ConvolutionOutputTooLarge", convolution({1, 256, 256, 4, 256, 256, 1, 1, 1, 0, 0}, ""),
                  "output of 262144 floats"},
        Rejection{"InnerProductOutputTooLarge", inner_product(1, 200001, ""), "output of 200001 floats"},
        Rejection{"PoolingReadsTooMuch", pooling(0, {1, 400, 400, 2, 200, 200, 2, 2, 2, 0, 0}),
                  "input read of 320000 floats"},
        Rejection{"SizeProductDoesNotOverflow",
                  convolution({2147483647, 2147483647, 2147483647, 1, 1, 1, 1, 1, 1, 0, 0}, ""),
                  "exceeds the buffer"},
        Rejection{"ZeroSize", inner_product(0, 3, ""), "size num_input is 0"},
        Rejection{"NegativeSize", convolution({1, 4, 4, 1, 4, 4, -1, 1, 1, 0, 0}, ""), "size kernel_h is -1"},
        Rejection{"ZeroStride", pooling(0, {1, 4, 4, 1, 2, 2, 2, 2, 0, 0, 0}), "stride is 0"},
        Rejection{"NegativeBorder", convolution({1, 4, 4, 1, 2, 6, 3, 1, 1, -1, 1}, ""), "border -1 x 1"},
        Rejection{"PoolingWindowsBeyondHeight", pooling(0, {1, 4, 4, 1, 3, 2, 2, 2, 2, 0, 0}),
                  "pooling windows leave the padded plane along the height"},
        Rejection{"PoolingWindowsBeyondWidth", pooling(0, {1, 4, 4, 1, 3, 4, 3, 3, 2, 1, 1}),
                  "along the width"},
        Rejection{"ActivationFirst", "[ReLULayer]\n" + inner_product(1, 1, "1 0"), "needs a layer before it"},
        Rejection{"ActivationFirstAfterUnknownTag", "[Input] [SoftmaxLayer]", "layer 1 [SoftmaxLayer]"},
        Rejection{"ConvolutionHeightOffByOne", convolution({1, 5, 5, 1, 3, 2, 2, 2, 2, 0, 0}, ""),
                  "declared output height 3 does not fit (5 + 2 * 0 - 2) / 2 + 1 = 2"},
        Rejection{"ConvolutionWidthOffByOne", convolution({1, 128, 64, 1, 126, 63, 3, 3, 1, 0, 0}, ""),
                  "declared output width 63"},
        Rejection{"EndsInsideHead", "[ConvolutionLayer] num_input 1 input_h 4 input_w",
                  "ends inside the section"},
        Rejection{"EndsAfterLabel", "[InnerProductLayer] num_input", "ends inside the section"},
        Rejection{"EndsInsideWeights", inner_product(1, 2, "1 1 0 0") + inner_product(2, 2, "1 2 3"),
                  "layer 2 [InnerProductLayer]: the file ends inside the section"},
        Rejection{"EndsBeforeBiases", convolution({1, 1, 1, 2, 1, 1, 1, 1, 1, 0, 0}, "1 2 3"),
                  "ends inside the section"},
        Rejection{"FractionInHead", "[InnerProductLayer] n 3.0 m 2",
                  "'3.0' is not a 32-bit integer (num_input)"},
        Rejection{"IntegerTooLarge", "[InnerProductLayer] n 1 m 4294967297",
                  "'4294967297' is not a 32-bit integer"},
        Rejection{"WordAmongWeights", inner_product(2, 1, "1 two 3"),
                  "'two' is not a number (weight 2 of 2)"},
        Rejection{"NanAmongBiases", inner_product(1, 1, "1 nan"), "'nan' is not a number (bias 1 of 1)"},
        Rejection{"TagAmongWeights", convolution({1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, "1") + "[ReLULayer]",
                  "'[ReLULayer]' is not a number (bias"},
        Rejection{"WordForPoolingMethod",
                  "[PoolingLayer] pool MAX " + window_head({1, 2, 2, 1, 1, 1, 2, 2, 1, 0, 0}),
                  "'MAX' is not a 32-bit integer (method)"},
        Rejection{"ColumnMatrixTooLarge", convolution({1, 2, 2, 1, 2, 2, 4097, 4097, 1, 2048, 2048}, ""),
                  "column matrix of 67141636 floats exceeds the limit"},
        Rejection{"WeightMatrixTooLarge", convolution({1, 1, 1, 1, 1, 1, 8193, 8193, 1, 4096, 4096}, ""),
                  "weight matrix of 67125249 floats"},
        Rejection{"PoolingTooSlow", pooling(0, {1, 400, 400, 1, 400, 400, 1001, 1001, 1, 500, 500}),
                  "more than the limit"},
        Rejection{"HugeBorder", convolution({1, 1, 1, 1, 1, 1, 1, 1, 1, 2000000000, 0}, ""),
                  "border or kernel too large"},
        Rejection{"TokenTooLong", inner_product(1, 1, "1 " + std::string(70000, '1')), "longer than 65536"},
        Rejection{
            "ReadsMoreThanTheLayerBeforeWrites",
            inner_product(3, 7, repeat("0", 28)) + convolution({100, 40, 40, 1, 40, 40, 1, 1, 1, 0, 0}, ""),
            "layer 2 [ConvolutionLayer]: reads 160000 values, the layer before writes 7"},
        Rejection{"PoolingReadsMorePlanesThanWritten",
                  convolution({1, 4, 4, 1, 4, 4, 1, 1, 1, 0, 0}, "1 0") +
                      pooling(0, {1, 4, 4, 2, 2, 2, 2, 2, 2, 0, 0}),
                  "layer 2 [PoolingLayer]: reads 32 values, the layer before writes 16"},
        Rejection{"InnerProductAfterActivationReadsTooMuch",
                  inner_product(1, 2, "1 1 0 0") + "[ReLULayer]\n" + inner_product(3, 1, "1 1 1 0"),
                  "layer 3 [InnerProductLayer]: reads 3 values, the layer before writes 2"},
        Rejection{"FirstLayerReadsPastTheInputPlanes", inner_product(122881, 1, ""),
                  "layer 1 [InnerProductLayer]: reads 122881 values, the fifteen input planes hold 122880"},
        Rejection{"FirstPoolingReadsPastTheInputPlanes", pooling(0, {1, 128, 64, 16, 64, 32, 2, 2, 2, 0, 0}),
                  "reads 131072 values, the fifteen input planes hold 122880"}),
    [](const ::testing::TestParamInfo<Rejection>& info) { return std::string(info.param.name); });

// Unlike load_network, which returns a status, the load method ends the process with exit code 1,
// so it is run in a child. GoogleTest runs suites whose names end in DeathTest before the others.
TEST(NetworkLoadDeathTest, MissingFileEndsTheProcessWithStatusOne) {
  // In this style the child starts the test program afresh and runs this test again from its
  // beginning, instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  const std::string path = (dir.path() / "1net.txt").string();
  auto network = make_network();
  // Standard output goes to standard error so that the death test sees it.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        network->load(path);
      },
      // The child makes its own scratch directory, so match any such path.
      ::testing::ExitedWithCode(1), "not found /.*/1net\\.txt\n");
}

TEST(NetworkLoadDeathTest, InvalidFileEndsTheProcessWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  // The first tag is unknown and gives a read error; the second is known but has no layer before
  // it. The expected output therefore spans two lines and also checks that the read error comes
  // out before the final reason.
  const std::string path = dir.write("1net.txt", "[Extra] [ReLULayer]");
  auto network = make_network();
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        network->load(path);
      },
      ::testing::ExitedWithCode(1),
      "read error \\[Extra\\]\\?\ninvalid network .*1net.txt: layer 1 \\[ReLULayer\\]");
}

// Reaching the check at all shows that load came back to its caller, so no child process is needed
// here.
TEST(NetworkLoad, ValidFileReturns) {
  ScratchDir dir;
  auto network = make_network();
  network->load(dir.write("1net.txt", inner_product(1, 1, "1 0")));
  EXPECT_EQ(network->num_layers_, 1);
}

}  // namespace
