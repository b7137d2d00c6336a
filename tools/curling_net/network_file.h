#pragma once

#include <memory>

#include "forward_cnn/network.h"

// Loads the description file at `path` for a command of curling-net. The
// loader's lines go to standard error, so that they never mix with a
// command's results; on failure it adds "curling-net COMMAND: ..." and
// returns null instead of ending the process.
std::unique_ptr<Network> load_network_for(const char* command, const char* path);
// The same, and refuses (with a message) a network that gives fewer than
// the seven outputs the search reads.
std::unique_ptr<Network> load_network_for_search(const char* command, const char* path);
