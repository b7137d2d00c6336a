/*
 * Times an Eigen product of random matrices and converts the fastest round into a rate.
 */
#include "bench/curling_bench/eigen_reference.h"

#include "bench/curling_bench/timing.h"
#include "forward_cnn/convolution_layer.h"

double eigen_product_gflops(int64_t m, int64_t k, int64_t n, double min_seconds) {
  const RowMajorMatrix a = RowMajorMatrix::Random(m, k);
  const RowMajorMatrix b = RowMajorMatrix::Random(k, n);
  RowMajorMatrix product(m, n);  // evaluated as the convolution layer does
  // Without noalias() Eigen would fill a temporary and copy it, adding to the time.
  const double seconds = best_seconds_per_call([&] { product.noalias() = a * b; }, min_seconds);
  return 2.0 * static_cast<double>(m * k * n) / seconds / 1e9;
}
