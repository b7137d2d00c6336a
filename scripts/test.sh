#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the optimised
# build, then each fuzz target for a short time on its corpus, then the unit
# and process tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== Release build and tests"
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Fuzz targets, 20 s each"
bash scripts/fuzz.sh 20

echo "== Sanitizer build and tests"
# -O1 -g1 halves the compile time of -O2 -g here, and keeps asserts on.
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCURLING_SANITIZE=ON -DCURLING_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
