// curling-net random DIR [--seed N] [--small]: a placeholder network set,
// DIR/1net.txt .. DIR/16net.txt, with seeded random weights.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "tools/curling_net/commands.h"
#include "tools/curling_net/random_network.h"

namespace {

constexpr int kNetworks = 16;  // one per shot of an end

int usage_error(const char* message) {
  std::fprintf(stderr, "curling-net random: %s\nusage: curling-net random DIR [--seed N] [--small]\n",
               message);
  return 2;
}

// A seed: a decimal integer from 0 to 2^32 - 1.
bool parse_seed(const char* text, uint32_t* seed) {
  // 64 bits leave room for one digit past the limit: the check after each digit stops "4294967296"
  // at its last digit, before value can grow further.
  int64_t value = 0;
  // Without this test, empty text would skip the loop and count as seed 0.
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > UINT32_MAX) return false;
  }
  *seed = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

// Reads all arguments before touching the disk. Returns 2 for bad arguments and 1 when the
// directory or a file cannot be made.
int run_random(int argc, char** argv) {
  const char* dir = nullptr;
  uint32_t seed = 1;
  bool small = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0) {
      if (i + 1 >= argc || !parse_seed(argv[i + 1], &seed))
        return usage_error("--seed needs a number from 0 to 4294967295");
      ++i;
    } else if (std::strcmp(argv[i], "--small") == 0) {
      small = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      // The temporary string lives until usage_error returns, so its c_str() stays valid for the
      // call.
      return usage_error((std::string("unknown option ") + argv[i]).c_str());
    } else if (dir == nullptr) {
      dir = argv[i];
    } else {
      return usage_error("only one directory");
    }
  }
  if (dir == nullptr) return usage_error("missing DIR");

  std::error_code error;
  // This overload reports failure through error instead of throwing; a directory that already
  // exists is not an error.
  std::filesystem::create_directories(dir, error);
  if (error || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "curling-net random: cannot create directory %s\n", dir);
    return 1;
  }

  const auto layers = small ? small_architecture() : default_architecture();
  for (int shot = 0; shot < kNetworks; ++shot) {
    const std::string path = (std::filesystem::path(dir) / (std::to_string(shot + 1) + "net.txt")).string();
    // Every network of the set gets its own weights.
    std::seed_seq seeds{seed, static_cast<uint32_t>(shot)};
    // A fresh generator per file, seeded from the pair (seed, shot), makes a file's weights
    // independent of how many values the earlier files used.
    std::mt19937 rng(seeds);
    std::FILE* out = std::fopen(path.c_str(), "w");
    // The && keeps a null stream from reaching the writer.
    bool written = out != nullptr && write_random_network(out, layers, rng);
    // fclose flushes buffered output, so a full disk may show only here.
    if (out != nullptr && std::fclose(out) != 0) written = false;
    if (!written) {
      std::fprintf(stderr, "curling-net random: cannot write %s\n", path.c_str());
      // Stops at the first failure; files already written stay in the directory.
      return 1;
    }
  }
  std::printf("wrote %d %s networks to %s (seed %" PRIu32 ")\n", kNetworks, small ? "small" : "default", dir,
              seed);
  return 0;
}
