// curling-net info FILE: the layers of a description file, their shapes,
// parameter counts and the work of one forward pass.
#include <cinttypes>
#include <cstdio>

#include "tools/curling_net/commands.h"
#include "tools/curling_net/layer_summary.h"
#include "tools/curling_net/network_file.h"

// Receives only what follows the command name, so the file must be the sole argument. Returns 2
// for a wrong argument count, 1 when the file cannot be loaded (the loader has already printed
// why) and 0 after the table.
int run_info(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: curling-net info FILE\n");
    return 2;
  }
  const auto network = load_network_for("info", argv[0]);
  if (!network) return 1;

  // 64-bit sums, since per-layer multiply-adds can be large; PRId64 gives printf the matching
  // conversion.
  int64_t total_parameters = 0, total_multiply_adds = 0;
  std::printf("%-5s %-40s %-12s %-12s %12s %14s\n", "layer", "kind", "input", "output", "parameters",
              "multiply-adds");
  for (int32_t i = 0; i < network->num_layers_; ++i) {
    const LayerSummary s = summarise_layer(*network->layers_[i]);
    // Layers are numbered from 1 for the reader, while layers_ is indexed from 0.
    std::printf("%-5d %-40s %-12s %-12s %12" PRId64 " %14" PRId64 "\n", i + 1, s.kind.c_str(),
                s.input_shape.c_str(), s.output_shape.c_str(), s.parameters, s.multiply_adds);
    total_parameters += s.parameters;
    total_multiply_adds += s.multiply_adds;
  }
  std::printf("layers %d, input %d floats, output %d floats\n", network->num_layers_, network->input_count(),
              network->output_count());
  std::printf("total parameters %" PRId64 "\n", total_parameters);
  std::printf("total multiply-adds per forward pass %" PRId64 "\n", total_multiply_adds);
  return 0;
}
