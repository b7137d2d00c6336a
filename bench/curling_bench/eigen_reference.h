#pragma once

#include <cstdint>

// Single-precision GFLOP/s (2 flops per multiply-add) that Eigen reaches on
// one core for a product of an M x K and a K x N row-major matrix, evaluated
// the way the convolution layer evaluates its product.
double eigen_product_gflops(int64_t m, int64_t k, int64_t n, double min_seconds);
