/*
 * Makes a scratch directory and writes a network file into a given directory; the file lasts only
 * as long as the directory object that holds it.
 */
#include "bench/curling_bench/placeholder_network.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "tools/curling_net/random_network.h"

std::string write_placeholder_network(const std::string& dir) {
  const std::string path = (std::filesystem::path(dir) / "placeholder_net.txt").string();
  std::seed_seq seeds{1u, 0u};  // as `curling-net random` seeds network 0 with its default seed
  std::mt19937 rng(seeds);
  std::FILE* out = std::fopen(path.c_str(), "w");
  bool written = out != nullptr && write_random_network(out, default_architecture(), rng);
  // Closing flushes buffered output, so a full disk may show up only here.
  if (out != nullptr && std::fclose(out) != 0) written = false;
  return written ? path : std::string();
}

TemporaryDirectory::TemporaryDirectory() {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "curling-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (!error && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}
