// curling-microbench: Google Benchmark timings of the hot parts of a search,
// for developers: every layer of the default architecture at its own shapes
// (with the convolutions' Eigen product alone beside them, and a sigmoid in
// place of the first ReLU), the whole forward pass, the rating of one
// candidate and the plane builders.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "bench/curling_bench/placeholder_network.h"
#include "forward_cnn/activation_layers.h"
#include "forward_cnn/convolution_layer.h"
#include "forward_cnn/network_loader.h"
#include "search/input_planes.h"
#include "search/shot_search.h"
#include "tools/curling_net/layer_summary.h"

namespace {

// Fourteen stones in and around the house, two out of play.
void realistic_stones(float stones[kNumStones][2]) {
  const float xy[][2] = {{2.30f, 4.95f}, {2.55f, 5.40f}, {1.70f, 4.10f}, {2.40f, 7.10f},
                         {3.05f, 3.85f}, {2.10f, 6.30f}, {2.80f, 4.60f}, {0.90f, 8.20f},
                         {2.37f, 3.60f}, {3.60f, 5.10f}, {2.00f, 5.05f}, {2.45f, 9.40f},
                         {1.35f, 5.75f}, {2.60f, 4.30f}, {0, 0},         {0, 0}};
  for (int k = 0; k < kNumStones; ++k) stones[k][0] = xy[k][0], stones[k][1] = xy[k][1];
}

void set_flops(benchmark::State& state, int64_t multiply_adds) {
  if (multiply_adds == 0) return;
  state.counters["FLOP/s"] = benchmark::Counter(2.0 * static_cast<double>(multiply_adds),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void register_network_benchmarks(Network* network) {
  // The default architecture has no sigmoid; it is timed in place of the
  // first ReLU, on that layer's shapes and input. Registered benchmarks run
  // after this function returns, so the layer lives as long as the program.
  static std::unique_ptr<SigmoidLayer> sigmoid;
  for (int32_t i = 0; i < network->num_layers_; ++i) {
    Layer* layer = network->layers_[i];
    const LayerSummary s = summarise_layer(*layer);
    const float* in = network->buffers_[i];
    float* out = network->buffers_[i + 1];
    const std::string name = "layer/" + std::to_string(i + 1) + " " + s.kind + " -> " + s.output_shape;
    benchmark::RegisterBenchmark(name.c_str(), [layer, in, out, s](benchmark::State& state) {
      for (auto _ : state) {
        layer->forward(in, out);
        benchmark::ClobberMemory();
      }
      set_flops(state, s.multiply_adds);
    })->Unit(benchmark::kMicrosecond);
    if (dynamic_cast<ReLULayer*>(layer) != nullptr && !sigmoid) {
      sigmoid = std::make_unique<SigmoidLayer>(layer->num_output_, layer->output_h_, layer->output_w_);
      const std::string sigmoid_name = "layer/" + std::to_string(i + 1) + " as sigmoid -> " + s.output_shape;
      benchmark::RegisterBenchmark(sigmoid_name.c_str(), [in, out](benchmark::State& state) {
        for (auto _ : state) {
          sigmoid->forward(in, out);
          benchmark::ClobberMemory();
        }
      })->Unit(benchmark::kMicrosecond);
    }
    if (auto* conv = dynamic_cast<ConvolutionLayer*>(layer)) {
      const std::string product =
          "conv product/" + std::to_string(i + 1) + " " + std::to_string(conv->weights_.rows()) + "x" +
          std::to_string(conv->weights_.cols()) + "x" + std::to_string(conv->col_buffer_.cols());
      benchmark::RegisterBenchmark(product.c_str(), [conv, s](benchmark::State& state) {
        for (auto _ : state) {
          conv->output_matrix_.noalias() = conv->weights_ * conv->col_buffer_;
          benchmark::ClobberMemory();
        }
        set_flops(state, s.multiply_adds);
      })->Unit(benchmark::kMicrosecond);
    }
  }
  const int64_t macs = multiply_adds_per_pass(*network);
  benchmark::RegisterBenchmark("forward pass", [network, macs](benchmark::State& state) {
    for (auto _ : state) network->run();
    set_flops(state, macs);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("evaluate_shot", [network](benchmark::State& state) {
    float u = 0.0f;
    for (auto _ : state) {
      benchmark::DoNotOptimize(evaluate_shot(*network, u, 0.5f, 1, true));
      u = u < 0.99f ? u + 0.01f : 0.0f;
    }
  })->Unit(benchmark::kMicrosecond);
}

void BM_InitRingPlanes(benchmark::State& state) {
  for (auto _ : state) {
    init_ring_planes();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InitRingPlanes)->Unit(benchmark::kMicrosecond);

void BM_DrawStones(benchmark::State& state) {
  float stones[kNumStones][2];
  realistic_stones(stones);
  static float plane[kPlaneFloats];
  for (auto _ : state) {
    draw_stones(stones, plane);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawStones)->Unit(benchmark::kMicrosecond);

void BM_BuildPositionPlanes(benchmark::State& state) {
  float stones[kNumStones][2];
  realistic_stones(stones);
  init_ring_planes();
  static float planes[kNumInputPlanes * kPlaneFloats];
  for (auto _ : state) {
    build_position_planes(stones, planes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildPositionPlanes)->Unit(benchmark::kMicrosecond);

void BM_FillShotPlanes(benchmark::State& state) {
  static float planes[kNumInputPlanes * kPlaneFloats];
  float u = 0.0f;
  for (auto _ : state) {
    fill_shot_planes(u, 0.5f, 1, planes);
    benchmark::ClobberMemory();
    u = u < 0.99f ? u + 0.01f : 0.0f;
  }
}
BENCHMARK(BM_FillShotPlanes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  // One placeholder network of the default architecture, with the planes of
  // a realistic position in its input.
  TemporaryDirectory scratch;
  const std::string path = scratch.path().empty() ? "" : write_placeholder_network(scratch.path());
  auto network = std::make_unique<Network>();
  if (path.empty() || load_network(*network, path, std::cerr).status != LoadStatus::kLoaded) {
    std::fprintf(stderr, "curling-microbench: cannot build the placeholder network\n");
    return 1;
  }
  // Reading one description file; the player reads sixteen at start-up.
  benchmark::RegisterBenchmark("load network file", [&path](benchmark::State& state) {
    auto loaded = std::make_unique<Network>();
    for (auto _ : state) {
      if (load_network(*loaded, path, std::cerr).status != LoadStatus::kLoaded) state.SkipWithError("load");
    }
  })->Unit(benchmark::kMillisecond);
  float stones[kNumStones][2];
  realistic_stones(stones);
  init_ring_planes();
  build_position_planes(stones, network->input_);
  fill_shot_planes(0.5f, 0.5f, 1, network->input_);
  network->run();  // every layer's input buffer now holds real activations
  register_network_benchmarks(network.get());

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
