#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, then plays a short
# demonstration game of the player against the heuristic baseline, prints the
# scoreboard and says where the pictures of the house are.
#
#   bash scripts/demo.sh            # 2 ends, 20 s of thinking time per player
#   DEMO_ENDS=4 DEMO_TIME=60000 bash scripts/demo.sh
#   DEMO_NETS=DIR bash scripts/demo.sh   # play with the networks in DIR (default networks/)
set -euo pipefail
cd "$(dirname "$0")/.."

ends=${DEMO_ENDS:-2}
time_ms=${DEMO_TIME:-20000}

bash scripts/setup.sh
bash scripts/build.sh build

demo=build/demo
nets="$demo/player/Vaskor_cnn"
rm -rf "$demo"
mkdir -p "$nets"
source_nets=${DEMO_NETS:-networks}
if [ -f "$source_nets/16net.txt" ]; then
  cp "$source_nets"/{1..16}net.txt "$nets/"
  echo "demo: the player uses the networks of $source_nets"
else
  build/bin/curling-net random "$nets" --seed 1 >/dev/null
  echo "demo: $source_nets holds no network set; the player uses a generated placeholder set"
fi

# Loading sixteen full-size networks takes several seconds; a slow machine
# gets more than the reference server's 15 s for ISREADY.
echo
build/bin/curling-referee \
  --p1 build/bin/curling-player --p1-dir "$demo/player" \
  --p2 "build/bin/curling-heuristic --seed 1" \
  --ends "$ends" --time "$time_ms" --seed 1 --ready-timeout 60000 --html --out "$demo/match"

echo
echo "Pictures of the house after each end: $demo/match/game01_end*.png"
echo "Every shot of the game: $demo/match/games.jsonl"
echo "Replay in a browser: $demo/match/report.html"
