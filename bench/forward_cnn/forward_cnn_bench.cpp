// Speed of the network engine: one forward pass (the cost of rating one
// candidate shot), each layer of the default network, and loading a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "forward_cnn/network.h"
#include "forward_cnn/network_loader.h"
#include "tools/curling_net/random_network.h"

namespace {

// Writes a random network of the given architecture and returns its path.
std::string write_network(const char* name, const std::vector<LayerPlan>& layers) {
  const auto path =
      std::filesystem::temp_directory_path() / (std::string("forward_cnn_bench_") + name + ".txt");
  std::mt19937 rng(1);
  std::FILE* out = std::fopen(path.string().c_str(), "w");
  if (out == nullptr || !write_random_network(out, layers, rng)) std::abort();
  std::fclose(out);
  return path.string();
}

const std::string& network_path(bool small) {
  static const std::string default_path = write_network("default", default_architecture());
  static const std::string small_path = write_network("small", small_architecture());
  return small ? small_path : default_path;
}

std::unique_ptr<Network> loaded_network(bool small) {
  auto network = std::make_unique<Network>();
  std::ostringstream diagnostics;
  if (load_network(*network, network_path(small), diagnostics).status != LoadStatus::kLoaded) std::abort();
  // Sparse 0/1 planes, like a position drawn onto the grid.
  for (int32_t i = 0; i < network->input_count(); ++i)
    network->input_[i] = (i * 2654435761u) % 97 < 9 ? 1.0f : 0.0f;
  return network;
}

// Argument 0: the default network, 1: the small one.
void BM_ForwardPass(benchmark::State& state) {
  const auto network = loaded_network(state.range(0) == 1);
  for (auto _ : state) {
    network->run();
    benchmark::DoNotOptimize(network->output_[0]);
  }
  state.counters["passes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ForwardPass)->Arg(0)->Arg(1)->ArgName("small")->Unit(benchmark::kMicrosecond);

// Each layer on its own, reading what the pass before left in its input
// buffer. Arguments: network (0 default, 1 small), layer index.
void BM_Layer(benchmark::State& state) {
  const auto network = loaded_network(state.range(0) == 1);
  network->run();
  const int32_t i = static_cast<int32_t>(state.range(1));
  Layer* layer = network->layers_[i];
  for (auto _ : state) {
    layer->forward(network->buffers_[i], network->buffers_[i + 1]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Layer)
    ->ArgsProduct({{0}, benchmark::CreateDenseRange(0, 9, 1)})
    ->ArgsProduct({{1}, benchmark::CreateDenseRange(0, 4, 1)})
    ->ArgNames({"small", "layer"})
    ->Unit(benchmark::kMicrosecond);

// Loading one description file of the default network (the player loads 16).
void BM_LoadDefaultNetwork(benchmark::State& state) {
  auto network = std::make_unique<Network>();
  std::ostringstream diagnostics;
  for (auto _ : state) {
    if (load_network(*network, network_path(false), diagnostics).status != LoadStatus::kLoaded) std::abort();
  }
}
BENCHMARK(BM_LoadDefaultNetwork)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
