// curling-bench: how fast the player's engine rates candidate shots.
//
//   curling-bench [DIR] [--generate] [--seconds S]
//
// Times the network set in DIR (default Vaskor_cnn/), or a generated
// placeholder network of the default architecture when --generate is given
// or DIR lacks any of 1net.txt .. 16net.txt. Prints, per distinct
// architecture, forward passes per second with a per-layer breakdown, the
// arithmetic rate against Eigen's rate on one core, then whole searches and
// the start-up calibration. The last line is "candidates_per_second N".
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/curling_bench/eigen_reference.h"
#include "bench/curling_bench/options.h"
#include "bench/curling_bench/placeholder_network.h"
#include "bench/curling_bench/timing.h"
#include "driver/match_driver.h"
#include "driver/time_budget.h"
#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/network_loader.h"
#include "search/concurrent_search.h"
#include "search/input_planes.h"
#include "search/search_threads.h"
#include "search/shot_search.h"
#include "tools/curling_net/layer_summary.h"

namespace {

bool has_full_set(const std::string& dir) {
  for (int32_t k = 0; k < kNumNetworks; ++k) {
    if (!std::filesystem::is_regular_file(network_path(dir, k))) return false;
  }
  return true;
}

// A position of the middle of an end: stones in and around the house.
GameState realistic_position() {
  GameState state;
  state.shot_num_ = kCalibrationNetwork;
  state.cur_end_ = 4;
  state.last_end_ = 10;
  const float stones[][2] = {{2.30f, 4.95f}, {2.55f, 5.40f}, {1.70f, 4.10f}, {2.40f, 7.10f}, {3.05f, 3.85f},
                             {2.10f, 6.30f}, {2.80f, 4.60f}, {0.90f, 8.20f}, {2.37f, 3.60f}, {3.60f, 5.10f},
                             {2.00f, 5.05f}, {2.45f, 9.40f}, {1.35f, 5.75f}, {2.60f, 4.30f}};
  for (int k = 0; k < 14; ++k) state.stones_[k][0] = stones[k][0], state.stones_[k][1] = stones[k][1];
  return state;
}

std::string network_list(const std::vector<int32_t>& ks) {
  std::string text;
  for (size_t i = 0; i < ks.size(); ++i) {
    size_t j = i;
    while (j + 1 < ks.size() && ks[j + 1] == ks[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(ks[i] + 1) + (j > i ? "-" + std::to_string(ks[j] + 1) : "");
    i = j;
  }
  return text;
}

// Forward passes of one architecture, whole and layer by layer. Returns the
// GFLOP/s of the whole pass.
double report_architecture(Network& network, const std::vector<int32_t>& members, double seconds) {
  std::printf("\narchitecture of networks %s:\n", network_list(members).c_str());
  const int64_t macs = multiply_adds_per_pass(network);
  const double pass = best_seconds_per_call([&] { network.run(); }, seconds);

  std::printf("  %-5s %-34s %-11s %-11s %14s %10s %6s\n", "layer", "kind", "input", "output", "multiply-adds",
              "us/call", "share");
  std::vector<double> layer_seconds(network.num_layers_);
  double layers_total = 0;
  for (int32_t i = 0; i < network.num_layers_; ++i) {
    Layer& layer = *network.layers_[i];
    const float* in = network.buffers_[i];
    float* out = network.buffers_[i + 1];
    layer_seconds[i] = best_seconds_per_call([&] { layer.forward(in, out); }, seconds / 4);
    layers_total += layer_seconds[i];
  }
  for (int32_t i = 0; i < network.num_layers_; ++i) {
    const LayerSummary s = summarise_layer(*network.layers_[i]);
    std::printf("  %-5d %-34s %-11s %-11s %14" PRId64 " %10.1f %5.1f%%\n", i + 1, s.kind.c_str(),
                s.input_shape.c_str(), s.output_shape.c_str(), s.multiply_adds, layer_seconds[i] * 1e6,
                100.0 * layer_seconds[i] / layers_total);
    if (auto* found = dynamic_cast<ConvolutionLayer*>(network.layers_[i])) {
      // The layer's Eigen product timed on its own; the rest of the layer's
      // time is column expansion and the copy-out with bias.
      ConvolutionLayer& conv = *found;
      const double product = best_seconds_per_call(
          [&] { conv.output_matrix_.noalias() = conv.weights_ * conv.col_buffer_; }, seconds / 4);
      // Timed apart, the parts can add up to a little more than the whole.
      const double rest = std::max(0.0, layer_seconds[i] - product);
      std::printf(
          "        product %dx%dx%d %.0f us (%.0f%%, %.1f GFLOP/s), "
          "column expansion, copy-out and bias %.0f us (%.0f%%)\n",
          static_cast<int>(conv.weights_.rows()), static_cast<int>(conv.weights_.cols()),
          static_cast<int>(conv.col_buffer_.cols()), product * 1e6, 100.0 * product / layer_seconds[i],
          2.0 * static_cast<double>(s.multiply_adds) / product / 1e9, rest * 1e6,
          100.0 * rest / layer_seconds[i]);
    }
  }
  const double gflops = 2.0 * static_cast<double>(macs) / pass / 1e9;
  std::printf("  forward pass: %.0f passes/s, %.1f us/pass, %" PRId64 " multiply-adds, %.2f GFLOP/s\n",
              1.0 / pass, pass * 1e6, macs, gflops);
  return gflops;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  if (!parse_bench_options(argc, argv, kNetworkDir, &options)) {
    std::fprintf(stderr, "usage: curling-bench [DIR] [--generate] [--seconds S]\n");
    return 2;
  }

  TemporaryDirectory scratch;
  std::vector<std::string> paths;
  if (!options.generate && has_full_set(options.dir)) {
    std::printf("networks: %s (16 files)\n", options.dir.c_str());
    for (int32_t k = 0; k < kNumNetworks; ++k) paths.push_back(network_path(options.dir, k));
  } else {
    const std::string path = scratch.path().empty() ? "" : write_placeholder_network(scratch.path());
    if (path.empty()) {
      std::fprintf(stderr, "curling-bench: cannot write a placeholder network\n");
      return 1;
    }
    std::printf("networks: generated placeholder of the default architecture (%s), used for all 16\n",
                options.generate ? "--generate" : ("no full set in " + options.dir).c_str());
    paths.assign(kNumNetworks, path);
  }

  std::vector<std::unique_ptr<Network>> networks;
  for (const std::string& path : paths) {
    networks.push_back(std::make_unique<Network>());
    if (load_network(*networks.back(), path, std::cerr).status != LoadStatus::kLoaded ||
        networks.back()->output_count() < kMinNetworkOutputs) {
      std::fprintf(stderr, "curling-bench: cannot use %s\n", path.c_str());
      return 1;
    }
  }

  init_ring_planes();
  random_engine.seed(12345u);
  GameState state = realistic_position();
  for (auto& network : networks) {
    build_position_planes(state.stones_, network->input_);
    fill_shot_planes(0.5f, 0.5f, 1, network->input_);
  }

  // Distinct architectures, each timed on its first network.
  std::map<std::string, std::vector<int32_t>> architectures;
  std::vector<std::string> order;
  for (int32_t k = 0; k < kNumNetworks; ++k) {
    const std::string text = architecture_text(*networks[k]);
    if (architectures.find(text) == architectures.end()) order.push_back(text);
    architectures[text].push_back(k);
  }
  double best_gflops = 0;
  for (const std::string& text : order) {
    const std::vector<int32_t>& members = architectures[text];
    best_gflops = std::max(best_gflops, report_architecture(*networks[members[0]], members, options.seconds));
  }

  // What one core can do: a large product in the same orientation as the
  // convolutions' (few rows, many columns).
  const double reference = eigen_product_gflops(256, 1024, 4096, options.seconds);
  std::printf("\neigen reference, one core, 256x1024 times 1024x4096 single precision: %.2f GFLOP/s\n",
              reference);
  std::printf("  the forward pass reaches %.0f%% of it (the best of the architectures above)\n",
              100.0 * best_gflops / reference);

  // One whole search of the calibration's size on a realistic position,
  // timed as the ready request times it, on the plain path (the reference)
  // and on the fast path the player uses.
  Network& search_network = *networks[kCalibrationNetwork];
  const int64_t plain_ticks = time_calibration_search(&state, search_network);
  const double plain_rate = 2.0 * kCalibrationSamples / (static_cast<double>(plain_ticks) / 1e7);
  std::printf(
      "\nplain path: search_shot, network %d, 14 stones, %d samples per spin (%d candidates): %.1f ms, "
      "%.0f candidates/s\n",
      kCalibrationNetwork + 1, kCalibrationSamples, 2 * kCalibrationSamples,
      static_cast<double>(plain_ticks) / 1e4, plain_rate);

  const CandidateRater rater(search_network);
  RaterScratch rater_scratch;
  std::mt19937 rng(12345u);
  search_with(rater, rater_scratch, state.stones_, state.shot_num_, 1, rng);  // sizes the scratch
  auto fast_search = [&] {
    search_with(rater, rater_scratch, state.stones_, state.shot_num_, kCalibrationSamples, rng);
  };
  const double fast_seconds = best_seconds_per_call(fast_search, std::max(options.seconds, 0.5));
  const double fast_rate = 2.0 * kCalibrationSamples / fast_seconds;
  std::printf("fast path (%s): the same search: %.1f ms, %.0f candidates/s\n",
              rater.split_first_layer() ? "first convolution split" : "not covered, exact layers",
              fast_seconds * 1e3, fast_rate);
  std::printf("fast / plain: %.2f\n", fast_rate / plain_rate);
  if (rater.split_first_layer()) {
    // What is left per candidate: every layer after the first, whose
    // per-candidate part is a few additions per output.
    const int64_t left =
        multiply_adds_per_pass(search_network) - summarise_layer(*search_network.layers_[0]).multiply_adds;
    const double gflops = 2.0 * static_cast<double>(left) * fast_rate / 1e9;
    std::printf("  per candidate %" PRId64
                " multiply-adds after the first layer: %.1f GFLOP/s, %.0f%% of the eigen reference\n",
                left, gflops, 100.0 * gflops / reference);
  }
  // The player's --threads, on a search of the size a GO of about a second
  // makes (the per-search work, about 1 ms on every thread, would weigh too
  // much in the calibration's small search).
  constexpr int32_t kThreadSamples = 2000;
  auto threaded_rate = [&](int32_t threads) {
    SearchThreads pool(threads);
    pool.prepare(rater);
    const double seconds = best_seconds_per_call(
        [&] { pool.search(rater, state.stones_, state.shot_num_, kThreadSamples, rng); },
        std::max(options.seconds, 1.0));
    return 2.0 * kThreadSamples / seconds;
  };
  const double one_thread = threaded_rate(1);
  std::printf("fast path, %d samples per spin: %.0f candidates/s on one thread\n", kThreadSamples,
              one_thread);
  for (const int32_t threads : {2, 4, 8}) {
    const double rate = threaded_rate(threads);
    std::printf("fast path on %d threads: %.0f candidates/s, %.2f x one thread (%.2f per thread)\n", threads,
                rate, rate / one_thread, rate / one_thread / threads);
  }
  const int64_t fast_ticks = static_cast<int64_t>(fast_seconds * 1e7);
  std::printf("calibration as at ISREADY (fast path, one thread): ms_per_sample_ %d (%d us per sample)\n",
              ms_per_sample_from_ticks(fast_ticks), us_per_sample_from_ticks(fast_ticks));
  std::printf("candidates_per_second %.0f\n", fast_rate);
  return 0;
}
