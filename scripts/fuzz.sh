#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/, ASan and UBSan on) and
# runs each for SECONDS on its corpus: scripts/fuzz.sh [SECONDS] [TARGET...]
# (default 20 s each, every target). Inputs that find new paths are kept in
# build-fuzz/corpus/TARGET/, so later runs go on from there; an input that
# breaks a property or crashes is saved as build-fuzz/artifacts/TARGET-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(player_framing player_commands network_loader sim_request referee_reply
                                     baseline_session record_reader)
jobs=$(nproc 2>/dev/null || echo 2)

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCURLING_FUZZ=ON -DCURLING_TESTS=OFF -DCURLING_BENCHMARKS=OFF > build-fuzz.log 2>&1 || { cat build-fuzz.log; exit 1; }
rm -f build-fuzz.log
cmake --build build-fuzz -j "$jobs" --target fuzz

dictionary_of() {
  case $1 in
    player_framing | player_commands | baseline_session) echo fuzz/dict/player.dict ;;
    network_loader) echo fuzz/dict/network.dict ;;
    sim_request) echo fuzz/dict/sim.dict ;;
    referee_reply) echo fuzz/dict/referee.dict ;;
  esac
}

mkdir -p build-fuzz/artifacts
failed=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
           -artifact_prefix="build-fuzz/artifacts/$target-")
  dict=$(dictionary_of "$target")
  [ -z "$dict" ] || options+=(-dict="$dict")
  log=build-fuzz/$target.log
  # The first corpus directory takes the new inputs; the seeds stay as they are.
  if build-fuzz/bin/fuzz_"$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" > "$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, no failure ($(ls "$corpus" | wc -l) inputs in its corpus)"
  else
    echo "fuzz_$target: FAILED, the end of $log:"
    tail -n 40 "$log"
    failed=1
  fi
done
exit $failed
