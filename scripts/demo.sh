#!/usr/bin/env bash
# The main job: builds everything and shows the player's network set.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build

nets=build/demo/Vaskor_cnn
mkdir -p "$nets"
build/bin/curling-net random "$nets" --seed 1
build/bin/curling-net info "$nets/1net.txt"
