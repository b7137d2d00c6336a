/*
 * Gives each caller a heap-allocated network that it owns.
 */
#include "tests/forward_cnn/test_files.h"

std::unique_ptr<Network> make_network() { return std::make_unique<Network>(); }
