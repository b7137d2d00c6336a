#!/usr/bin/env bash
# The whole training pipeline: self-play, targets, sixteen networks, and the
# evaluation of the result. Resumes where a stopped run left off.
#
#   bash scripts/train.sh [--quick] [--run DIR] [--scheduler ADDRESS] [--ship DIR]
#                         [--threads T] [--train-threads T] [--previous NETS]
#
# --quick runs it end to end on tiny data in a couple of minutes (it checks
# that the pipeline works, not strength). --scheduler ADDRESS plays the
# self-play shards on a running Dask cluster. --ship DIR copies the sixteen
# networks there at the end (for example networks/). --previous NETS makes
# a next generation: self-play with the networks in NETS, each network
# starting from the one of its shot there.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=()
run=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=(--quick) ;;
    --run) run="$2"; shift ;;
    --scheduler) extra+=(--scheduler "$2"); shift ;;
    --ship) extra+=(--ship "$2"); shift ;;
    --threads|--train-threads|--previous) extra+=("$1" "$2"); shift ;;
    *) echo "train.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$run" ]; then
  if [ ${#quick[@]} -gt 0 ]; then run=runs/quick; else run=runs/full; fi
fi

bash scripts/setup.sh
bash scripts/build.sh build >/dev/null
exec /usr/bin/python3 training/train.py --run "$run" "${quick[@]}" "${extra[@]}"
