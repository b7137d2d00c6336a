/*
 * Builds a network's layer list from a text description. `load_network` empties the network, then
 * reads tokens; a tag selects the section whose body `SectionReader` takes from the same token
 * stream. Sizes are checked before a layer is allocated, and its weights are read after that. Each
 * finished layer is appended at once, since the next section is checked against its output or
 * takes its shape from it. A failure after the file is open goes through `reject`, which drops the
 * layers built so far.
 */
#include "forward_cnn/network_loader.h"

#include <cstdio>
#include <memory>
#include <string>

#include "forward_cnn/activation_layers.h"
#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/inner_product_layer.h"
#include "forward_cnn/layer_checks.h"
#include "forward_cnn/max_pooling_layer.h"
#include "forward_cnn/network_limits.h"
#include "forward_cnn/number_parsing.h"
#include "forward_cnn/platform/regular_file.h"
#include "forward_cnn/token_reader.h"

namespace {

enum class Section { kInnerProduct, kConvolution, kPooling, kSigmoid, kReLU, kSoftmax };

struct Tag {
  const char* text;
  Section section;
};

// In the order the loader compares them; the loss tags build the plain
// activation of the same name.
const Tag kTags[] = {
    {"[InnerProductLayer]", Section::kInnerProduct},
    {"[ConvolutionLayer]", Section::kConvolution},
    {"[PoolingLayer]", Section::kPooling},
    {"[SigmoidLayer]", Section::kSigmoid},
    {"[SigmoidCrossEntropyLossLayer]", Section::kSigmoid},
    {"[ReLULayer]", Section::kReLU},
    {"[SoftmaxLayer]", Section::kSoftmax},
    {"[SoftmaxWithLossLayer]", Section::kSoftmax},
};

// The match is exact, including case and brackets. The result points into the static table, so it
// stays valid; null means the token is no tag.
const Tag* find_tag(const std::string& token) {
  for (const Tag& tag : kTags) {
    if (token == tag.text) return &tag;
  }
  return nullptr;
}

// Names of the eleven integers of a convolution or pooling head.
const char* const kWindowHeadNames[] = {"num_input", "input_h",  "input_w",  "num_output",
                                        "output_h",  "output_w", "kernel_h", "kernel_w",
                                        "stride",    "pad_h",    "pad_w"};

// Reads the body of one section after its tag. Every read_* member returns
// false and leaves the reason in error() when the file does not go on as
// the section requires.
class SectionReader {
 public:
  // Keeps a reference, so the token reader must outlive this object. Sharing it with the tag loop
  // lets a body start right after its tag and leaves the loop at the token after the body.
  explicit SectionReader(TokenReader& tokens) : tokens_(tokens) {}

  const std::string& error() const { return error_; }

  // Builds the layer of `section`; `previous` is the last layer appended, or
  // null. Returns null with error() set when the section is unusable,
  // including a layer that reads more values than are in front of it.
  std::unique_ptr<Layer> read(Section section, const Layer* previous) {
    previous_ = previous;
    switch (section) {
      case Section::kInnerProduct:
        return read_inner_product();
      case Section::kConvolution:
        return read_convolution();
      case Section::kPooling:
        return read_pooling();
      // Activations have no body in the file, so no token is consumed here.
      case Section::kSigmoid:
      case Section::kReLU:
      case Section::kSoftmax:
        return make_activation(section, previous);
    }
    return nullptr;
  }

 private:
  bool next_token() {
    switch (tokens_.next(token_, kMaxTokenChars)) {
      case TokenReader::Status::kToken:
        return true;
      // An end of file is an error only here; between sections it ends loading normally.
      case TokenReader::Status::kEnd:
        error_ = "the file ends inside the section";
        return false;
      case TokenReader::Status::kTooLong:
        error_ = "a token is longer than " + std::to_string(kMaxTokenChars) + " characters";
        return false;
      case TokenReader::Status::kReadFailure:
        error_ = "the file cannot be read";
        return false;
    }
    return false;
  }

  // A label (any token) followed by an integer.
  bool read_labelled_integer(const char* name, int32_t* value) {
    // The second read overwrites the label, which is never compared with `name`. Values are
    // therefore known by position alone: "num_input 3" and "x 3" read the same, and swapped lines
    // go unnoticed at this point.
    if (!next_token() || !next_token()) return false;
    if (parse_int32(token_, value)) return true;
    error_ = "'" + echo_token(token_) + "' is not a 32-bit integer (" + name + ")";
    return false;
  }

  // `values` must have room for `count` floats. Reading stops at the first bad token, and the
  // position in the message counts from one: a bad third weight of ten gives "weight 3 of 10".
  bool read_floats(const char* what, float* values, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      if (!next_token()) return false;
      if (!parse_float(token_, &values[i])) {
        error_ = "'" + echo_token(token_) + "' is not a number (" + what + " " + std::to_string(i + 1) +
                 " of " + std::to_string(count) + ")";
        return false;
      }
    }
    return true;
  }

  bool read_window_head(WindowHead* head) {
    // The order here is the order in the file and must match kWindowHeadNames, as one index walks
    // both arrays; otherwise messages would name the wrong field.
    int32_t* fields[] = {&head->num_input, &head->input_h,  &head->input_w,  &head->num_output,
                         &head->output_h,  &head->output_w, &head->kernel_h, &head->kernel_w,
                         &head->stride,    &head->pad_h,    &head->pad_w};
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (!read_labelled_integer(kWindowHeadNames[i], fields[i])) return false;
    }
    return true;
  }

  std::unique_ptr<Layer> read_inner_product() {
    int32_t num_input = 0, num_output = 0;
    if (!read_labelled_integer("num_input", &num_input) ||
        !read_labelled_integer("num_output", &num_output)) {
      return nullptr;
    }
    // An empty string means accepted. The input check runs only when the head passed, so the first
    // reason is the one reported, and nothing is allocated from numbers that failed.
    error_ = check_inner_product_head(num_input, num_output);
    if (error_.empty()) error_ = check_input(num_input);
    if (!error_.empty()) return nullptr;
    auto layer = std::make_unique<InnerProductLayer>(num_input, num_output);
    // On failure the half-filled layer is freed with its unique_ptr and never reaches the network.
    if (!read_floats("weight", layer->weights_, int64_t{num_input} * num_output) ||
        !read_floats("bias", layer->bias_, num_output)) {
      return nullptr;
    }
    return layer;
  }

  std::unique_ptr<Layer> read_convolution() {
    WindowHead h{};
    if (!read_window_head(&h)) return nullptr;
    error_ = check_convolution_head(h);
    if (error_.empty()) error_ = check_input(int64_t{h.num_input} * h.input_h * h.input_w);
    if (!error_.empty()) return nullptr;
    auto layer =
        std::make_unique<ConvolutionLayer>(h.num_input, h.input_h, h.input_w, h.num_output, h.output_h,
                                           h.output_w, h.kernel_h, h.kernel_w, h.stride, h.pad_h, h.pad_w);
    // The file lists the weights in the matrix's row-major storage order.
    if (!read_floats("weight", layer->weights_.data(), layer->weights_.size()) ||
        !read_floats("bias", layer->bias_, h.num_output)) {
      return nullptr;
    }
    return layer;
  }

  std::unique_ptr<Layer> read_pooling() {
    int32_t ignored = 0;  // the pooling method: every pooling section is max pooling
    WindowHead h{};
    // The method must still be a valid integer although its value is dropped. The body is thus
    // twelve label and value pairs, 24 tokens in all.
    if (!read_labelled_integer("method", &ignored) || !read_window_head(&h)) return nullptr;
    error_ = check_pooling_head(h);
    // Pooling reads num_output planes, whatever num_input says.
    if (error_.empty()) error_ = check_input(int64_t{h.num_output} * h.input_h * h.input_w);
    if (!error_.empty()) return nullptr;
    return std::make_unique<MaxPoolingLayer>(h.num_input, h.input_h, h.input_w, h.num_output, h.output_h,
                                             h.output_w, h.kernel_h, h.kernel_w, h.stride, h.pad_h, h.pad_w);
  }

  std::unique_ptr<Layer> make_activation(Section section, const Layer* previous) {
    if (previous == nullptr) {
      error_ = "an activation needs a layer before it to take its shape from";
      return nullptr;
    }
    // Output shape equals input shape: after a layer with 4 planes of 10 x 10 the activation also
    // gets 4, 10, 10.
    const int32_t planes = previous->num_output_, height = previous->output_h_, width = previous->output_w_;
    if (section == Section::kSigmoid) return std::make_unique<SigmoidLayer>(planes, height, width);
    if (section == Section::kReLU) return std::make_unique<ReLULayer>(planes, height, width);
    return std::make_unique<SoftmaxLayer>(planes, height, width);
  }

  // Activations take their shape from the layer before, so only layers with
  // a head of their own can read more than it writes.
  std::string check_input(int64_t reads) const {
    // With no layer in front, the limit is the default input of 15 * 128 * 64 = 122880 floats;
    // otherwise it is what the previous layer writes.
    if (previous_ == nullptr) return check_layer_input(reads, kDefaultInputFloats, true);
    const Layer& p = *previous_;
    return check_layer_input(reads, int64_t{p.num_output_} * p.output_h_ * p.output_w_, false);
  }

  TokenReader& tokens_;
  // Borrowed from the network, and set anew by each call of `read`.
  const Layer* previous_ = nullptr;
  // Holds only the latest token, so a message that quotes it must be built before the next read.
  std::string token_;
  std::string error_;
};

// The count must drop to zero along with the deletes, since the network's destructor deletes that
// many entries. With no layers the result is the input itself, hence buffer 0.
void clear_layers(Network& network) {
  for (int32_t i = 0; i < network.num_layers_; ++i) delete network.layers_[i];
  network.num_layers_ = 0;
  network.output_ = network.buffers_[0];
}

LoadResult reject(Network& network, const std::string& path, const std::string& reason,
                  std::ostream& diagnostics) {
  clear_layers(network);
  LoadResult result{LoadStatus::kInvalid, "invalid network " + escape_bytes(path) + ": " + reason};
  diagnostics << result.message << std::endl;
  return result;
}

// Closes the file on every way out of `load_network`; unique_ptr does not call it for null.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

LoadResult load_network(Network& network, const std::string& path, std::ostream& diagnostics) {
  // Done before the open, so a missing file also leaves an empty network.
  clear_layers(network);

  std::unique_ptr<std::FILE, FileCloser> file(open_regular_file(path));
  if (!file) {
    LoadResult result{LoadStatus::kNotFound, "not found " + escape_bytes(path)};
    diagnostics << result.message << std::endl;
    return result;
  }

  // On the heap because the reader carries its 65536-byte buffer inside itself. It is declared
  // after `file`, so it is destroyed before the file closes.
  auto tokens = std::make_unique<TokenReader>(file.get());
  SectionReader sections(*tokens);
  std::string token;
  int32_t read_errors = 0;
  for (;;) {
    const TokenReader::Status status = tokens->next(token, kMaxTokenChars);
    // A file without any tag can end here too, and then counts as loaded with zero layers.
    if (status == TokenReader::Status::kEnd) break;
    if (status == TokenReader::Status::kTooLong) {
      return reject(network, path, "a token is longer than " + std::to_string(kMaxTokenChars) + " characters",
                    diagnostics);
    }
    if (status == TokenReader::Status::kReadFailure) {
      return reject(network, path, "the file cannot be read", diagnostics);
    }
    const Tag* tag = find_tag(token);
    if (tag == nullptr) {
      // Past a few unknown tokens the file is no description at all (random
      // bytes, another format); echoing all of it helps nobody.
      if (++read_errors > kMaxReadErrors) {
        return reject(network, path,
                      "more than " + std::to_string(kMaxReadErrors) +
                          " tokens that are not tags (the next: '" + echo_token(token) + "')",
                      diagnostics);
      }
      diagnostics << "read error " << echo_token(token) << "?" << std::endl;
      continue;
    }
    const std::string where = "layer " + std::to_string(network.num_layers_ + 1) + " " + token;
    // Tested before the body is read. An eleventh layer, at index 10, would write buffer 11, but
    // the last buffer is 10.
    if (network.num_layers_ == kMaxLayers) {
      return reject(network, path, "more than " + std::to_string(kMaxLayers) + " layers (" + where + ")",
                    diagnostics);
    }
    const Layer* previous = network.num_layers_ > 0 ? network.layers_[network.num_layers_ - 1] : nullptr;
    std::unique_ptr<Layer> layer = sections.read(tag->section, previous);
    if (!layer) return reject(network, path, where + ": " + sections.error(), diagnostics);
    // From here on the network owns the layer and deletes it.
    network.layers_[network.num_layers_++] = layer.release();
  }
  // Layer i writes buffer i + 1, so after three layers the result lies in buffer 3.
  network.output_ = network.buffers_[network.num_layers_];
  return {LoadStatus::kLoaded, ""};
}
