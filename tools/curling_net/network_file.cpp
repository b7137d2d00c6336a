/*
 * Loads a description file into a Network owned by the caller, or reports on standard error and
 * returns null. The search variant first goes through the general loader, then checks the output
 * count.
 */
#include "tools/curling_net/network_file.h"

#include <cstdio>
#include <iostream>

#include "forward_cnn/network_loader.h"

std::unique_ptr<Network> load_network_for(const char* command, const char* path) {
  auto network = std::make_unique<Network>();
  const LoadResult result = load_network(*network, path, std::cerr);
  if (result.status == LoadStatus::kLoaded) return network;
  std::fprintf(stderr, "curling-net %s: cannot use %s\n", command, path);
  return nullptr;
}

std::unique_ptr<Network> load_network_for_search(const char* command, const char* path) {
  std::unique_ptr<Network> network = load_network_for(command, path);
  // The null test must come first; a failed load has already been reported. Exactly 7 outputs
  // pass.
  if (network != nullptr && network->output_count() < 7) {
    std::fprintf(stderr, "curling-net %s: '%s' gives %d outputs; the search needs at least 7\n", command,
                 path, network->output_count());
    return nullptr;
  }
  return network;
}
