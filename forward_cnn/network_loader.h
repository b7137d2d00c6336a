#pragma once

#include <ostream>
#include <string>

#include "forward_cnn/network.h"

// "read error" lines a file may produce; one more refuses the file.
constexpr int32_t kMaxReadErrors = 32;

enum class LoadStatus { kLoaded, kNotFound, kInvalid };

struct LoadResult {
  LoadStatus status;
  // The line that ended loading ("not found ..." or "invalid network ..."),
  // empty when the file loaded.
  std::string message;
};

// Replaces the layers of `network` with those of the description file at
// `path`, writing each diagnostic line to `diagnostics` and flushing it:
// "read error TOKEN?" for a token that is not a tag (loading goes on, up to
// kMaxReadErrors such lines), "not found PATH" when the file cannot be
// opened or is not a regular file, and "invalid network PATH: REASON" when
// the description cannot be built or run safely. Echoed tokens and paths are
// escaped (see echo_token). After a failure the network has no layers.
// Never ends the process.
LoadResult load_network(Network& network, const std::string& path, std::ostream& diagnostics);
