// curling-net eval FILE: one forward pass over raw little-endian float32
// values read from standard input; prints the result one value per line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/curling_net/commands.h"
#include "tools/curling_net/network_file.h"

namespace {

float float_from_little_endian(const unsigned char* bytes) {
  const uint32_t bits =
      uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

int run_eval(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: curling-net eval FILE < input.f32\n");
    return 2;
  }
  const auto network = load_network_for("eval", argv[0]);
  if (!network) return 1;

  const size_t count = static_cast<size_t>(network->input_count());
  std::vector<unsigned char> bytes(count * 4);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), stdin);
  // One byte more than needed tells a long input from an exact one.
  const bool longer = got == bytes.size() && std::fgetc(stdin) != EOF;
  if (got != bytes.size() || longer) {
    std::fprintf(
        stderr,
        "curling-net eval: %s takes exactly %zu float32 values (%zu bytes) on standard input, got %s%zu "
        "bytes\n",
        argv[0], count, bytes.size(), longer ? "more than " : "", got);
    return 1;
  }
  for (size_t i = 0; i < count; ++i) network->input_[i] = float_from_little_endian(&bytes[4 * i]);

  network->run();
  const int32_t outputs = network->output_count();
  for (int32_t i = 0; i < outputs; ++i) std::printf("%.9g\n", network->output_[i]);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
