#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the optimised
# build (with the Windows programs under Wine, when mingw-w64 and Wine can be
# installed), then each fuzz target for a short time on its corpus, then the
# unit and process tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

# The Windows programs are cross-built first, so that the Release tests run
# them under Wine too.
windows_bin=
if bash scripts/setup.sh windows; then
  echo "== Windows cross-build"
  bash scripts/build-windows.sh build-win
  if bash scripts/setup.sh wine; then
    windows_bin=$PWD/build-win/bin
  else
    echo "== Windows tests SKIPPED: Wine (Debian's wine and wine64) could not be installed"
  fi
else
  echo "== Windows build and tests SKIPPED: mingw-w64 (g++-mingw-w64-x86-64-posix) could not be installed"
fi

echo "== Release build and tests"
bash scripts/build.sh build -DCURLING_WINDOWS_BIN="$windows_bin"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Fuzz targets, 20 s each"
bash scripts/fuzz.sh 20

echo "== Sanitizer build and tests"
# -O1 -g1 halves the compile time of -O2 -g here, and keeps asserts on.
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCURLING_SANITIZE=ON -DCURLING_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
