#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "search/input_planes.h"
#include "tools/curling_net/commands.h"
#include "tools/curling_net/position_args.h"

// curling-net planes --stones "..." --shot U V SPIN: the fifteen input planes
// the search builds for that position and candidate, as raw little-endian
// float32 on standard output.
int run_planes(int argc, char** argv) {
  PositionArgs args;
  std::string error;
  if (!parse_position_args(argc, argv, false, &args, &error)) {
    std::fprintf(stderr, "curling-net planes: %s\n", error.c_str());
    return 2;
  }
  init_ring_planes();
  std::vector<float> planes(kNumInputPlanes * kPlaneFloats);
  build_position_planes(args.stones, planes.data());
  fill_shot_planes(args.u, args.v, args.spin, planes.data());

  std::vector<unsigned char> bytes(planes.size() * 4);
  for (size_t i = 0; i < planes.size(); ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &planes[i], 4);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "curling-net planes: could not write to standard output\n");
    return 1;
  }
  return 0;
}
