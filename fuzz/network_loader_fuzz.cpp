// The network loader on arbitrary files. Its diagnostic lines must be few,
// printable and of the documented forms; a network it accepts must run
// (when it is small enough to run often) without reading a value that no
// layer of the pass wrote: the outputs may not change when every buffer but
// the fifteen input planes is filled with other leftovers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/inner_product_layer.h"
#include "forward_cnn/max_pooling_layer.h"
#include "forward_cnn/network_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_file.h"

namespace {

// Multiply-adds (or comparisons) above which an accepted network is not run.
constexpr int64_t kMaxFuzzOperations = 2000000;

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> lines_of(const std::string& text) {
  FUZZ_CHECK(text.empty() || text.back() == '\n', "unterminated diagnostic line");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int64_t operations(const Layer& layer) {
  const int64_t out = int64_t{layer.num_output_} * layer.output_h_ * layer.output_w_;
  if (const auto* conv = dynamic_cast<const ConvolutionLayer*>(&layer))
    return out * conv->num_input_ * conv->kernel_h_ * conv->kernel_w_;
  if (const auto* pool = dynamic_cast<const MaxPoolingLayer*>(&layer))
    return out * pool->kernel_h_ * pool->kernel_w_;
  if (dynamic_cast<const InnerProductLayer*>(&layer) != nullptr) return out * layer.num_input_;
  return out;  // an activation
}

// The same input planes every time; `leftover` past them and in every
// buffer that a layer reads.
void fill_buffers(Network& network, float leftover) {
  static const std::vector<float> planes = [] {
    std::vector<float> values(kDefaultInputFloats);
    for (int32_t i = 0; i < kDefaultInputFloats; ++i) values[i] = std::sin(0.001f * static_cast<float>(i));
    return values;
  }();
  std::copy(planes.begin(), planes.end(), network.buffers_[0]);
  std::fill(network.buffers_[0] + kDefaultInputFloats, network.buffers_[0] + kBufferFloats, leftover);
  for (int32_t b = 1; b < network.num_layers_; ++b)
    std::fill(network.buffers_[b], network.buffers_[b] + kBufferFloats, leftover);
}

void check_runs_on_what_it_wrote(Network& network) {
  int64_t total = 0;
  for (int32_t i = 0; i < network.num_layers_; ++i) total += operations(*network.layers_[i]);
  if (network.num_layers_ == 0 || total > kMaxFuzzOperations) return;
  const size_t count = static_cast<size_t>(network.output_count());
  fill_buffers(network, 0.0f);
  network.run();
  const std::vector<float> first(network.output_, network.output_ + count);
  fill_buffers(network, 3.0e37f);
  network.run();
  FUZZ_CHECK(std::memcmp(first.data(), network.output_, count * sizeof(float)) == 0,
             "the outputs depend on leftover buffer contents");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile file("net.txt");
  static Network* network = new Network;
  const std::string& path = file.write(data, size);
  std::ostringstream diagnostics;
  const LoadResult result = load_network(*network, path, diagnostics);

  const std::vector<std::string> lines = lines_of(diagnostics.str());
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.size() <= 512, "a diagnostic line of %zu bytes", line.size());
    for (char c : line) FUZZ_CHECK(c >= 0x20 && c < 0x7f, "byte %d in a diagnostic line", c);
  }
  size_t read_errors = lines.size();
  if (result.status == LoadStatus::kLoaded) {
    FUZZ_CHECK(result.message.empty(), "a message for a loaded file");
  } else {
    FUZZ_CHECK(!lines.empty() && lines.back() == result.message, "the last line is not the result");
    FUZZ_CHECK(
        starts_with(result.message, result.status == LoadStatus::kInvalid ? "invalid network " + path + ": "
                                                                          : "not found " + path),
        "'%s'", result.message.c_str());
    FUZZ_CHECK(network->num_layers_ == 0, "layers kept after a failure");
    --read_errors;
  }
  for (size_t i = 0; i < read_errors; ++i) {
    FUZZ_CHECK(starts_with(lines[i], "read error ") && lines[i].back() == '?', "'%s'", lines[i].c_str());
  }
  FUZZ_CHECK(read_errors <= static_cast<size_t>(kMaxReadErrors), "%zu read error lines", read_errors);
  if (result.status == LoadStatus::kLoaded) check_runs_on_what_it_wrote(*network);
  return 0;
}
