#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "forward_cnn/network.h"
#include "forward_cnn/network_loader.h"
#include "search/input_planes.h"
#include "search/shot_search.h"
#include "tools/curling_net/commands.h"
#include "tools/curling_net/network_file.h"
#include "tools/curling_net/position_args.h"

// curling-net rate FILE --shot-num N --stones "..." --shot U V SPIN: the
// seven outputs of the network for that position and candidate, then the
// rating the search gives it for shot number N.
int run_rate(int argc, char** argv) {
  if (argc < 1 || argv[0][0] == '-') {
    std::fprintf(stderr, "curling-net rate: the first argument must be the network file\n");
    return 2;
  }
  const std::string path = argv[0];
  PositionArgs args;
  std::string error;
  if (!parse_position_args(argc - 1, argv + 1, true, &args, &error)) {
    std::fprintf(stderr, "curling-net rate: %s\n", error.c_str());
    return 2;
  }

  // Standard output carries the figures, so the loader's lines go to stderr.
  const std::unique_ptr<Network> network = load_network_for_search("rate", path.c_str());
  if (network == nullptr) return 1;
  // The search writes only the fifteen input planes; a network that reads
  // more would rate whatever the rest of its input buffer happens to hold.
  if (network->input_count() > kNumInputPlanes * kPlaneFloats) {
    std::fprintf(stderr,
                 "curling-net rate: '%s' reads %d input floats; the search writes only the %d of %d planes\n",
                 path.c_str(), network->input_count(), kNumInputPlanes * kPlaneFloats, kNumInputPlanes);
    return 1;
  }
  init_ring_planes();
  build_position_planes(args.stones, network->input_);
  const bool keep_sign = (args.shot_num & 1) == 0;
  const float rating = evaluate_shot(*network, args.u, args.v, args.spin, keep_sign);
  for (int k = 0; k < 7; ++k) std::printf("%.9g\n", network->output_[k]);
  std::printf("%.9g\n", rating);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
