#pragma once

#include <cstdint>

#include "forward_cnn/network.h"

// Bounds that the loader enforces on top of the buffer limits of `Network`,
// so that no description can make a layer allocate without bound or make one
// forward pass run for minutes. Real networks stay far below them.

// Largest array a layer may own: weights, column matrix, padded plane.
constexpr int64_t kMaxLayerArrayFloats = int64_t{1} << 25;
// Largest count of multiply-adds (or pooling comparisons) of one layer's pass.
constexpr int64_t kMaxLayerOperations = int64_t{1} << 32;
// Longest token the loader reads; longer ones end loading as invalid.
constexpr int64_t kMaxTokenChars = 65536;
