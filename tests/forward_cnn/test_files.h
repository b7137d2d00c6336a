#pragma once

#include <memory>

#include "forward_cnn/network.h"
#include "tests/support/scratch_dir.h"

// Networks are too large for the stack.
std::unique_ptr<Network> make_network();
