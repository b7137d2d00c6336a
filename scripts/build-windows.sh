#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 and packs the player:
#   bash scripts/build-windows.sh [BUILD_DIR]      (default build-win/)
# Writes BUILD_DIR/bin/curling-player.exe, curling-random.exe and
# curling-heuristic.exe, and dist/curling-player-win64.zip.
# WIN_MARCH is the processor the programs need: x86-64-v2 by default (SSE4.2,
# which every processor that runs Windows 11 has); x86-64-v3 (AVX2, FMA)
# makes the player's network passes faster on the processors that have it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build_dir=${1:-build-win}
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

bash scripts/setup.sh windows
bash scripts/setup.sh            # the Linux curling-net writes the placeholder networks
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

# Box2D for the heuristic's simulator: Debian's own source package, the same
# version as the installed libbox2d-dev, built like Debian builds it (-O2,
# asserts on), as a static library.
box2d_version=$(dpkg-query -W -f='${source:Version}' libbox2d-dev)
box2d_root=$build_dir/box2d-$box2d_version
fetch_box2d_source() {
  local work=$box2d_root/fetch
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources"
  # Source entries for the Debian archives the machine already uses, in a
  # private apt state, so that the system's configuration stays as it is.
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$work/sources/debian-src.sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list > "$work/sources/debian-src.list"
  fi
  local apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/sources"
                  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
  apt-get "${apt_opts[@]}" update || return 1
  # apt checks the files against the signed archive index; dpkg-source's own
  # signature check would need the debian-keyring package and only warns.
  (cd "$work" && apt-get "${apt_opts[@]}" source --download-only "box2d=$box2d_version") || return 1
  dpkg-source -x "$work"/box2d_*.dsc "$box2d_root/src"
}
box2d_config=$box2d_root/install/lib/cmake/box2d
if [ ! -f "$box2d_config/box2dConfig.cmake" ]; then
  echo "build-windows: cross-building Box2D $box2d_version from Debian's source package"
  rm -rf "$box2d_root"
  if fetch_box2d_source; then
    cmake -S "$box2d_root/src" -B "$box2d_root/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O2" -DBUILD_SHARED_LIBS=OFF \
      -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF \
      -DCMAKE_INSTALL_PREFIX="$box2d_root/install" -DCMAKE_INSTALL_LIBDIR=lib
    cmake --build "$box2d_root/build" -j "$jobs"
    cmake --install "$box2d_root/build"
  else
    echo "build-windows: WARNING: Debian's box2d source package could not be fetched;" \
         "curling-heuristic.exe is not built"
  fi
fi
targets=(curling-player curling-random)
[ -f "$box2d_config/box2dConfig.cmake" ] && targets+=(curling-heuristic)

cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCURLING_NATIVE=OFF -DCURLING_TESTS=OFF -DCURLING_BENCHMARKS=OFF -DCURLING_WIN_MARCH="${WIN_MARCH:-x86-64-v2}" \
  -Dbox2d_DIR="$box2d_config"
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

# The package: the player, its networks and how to enter it in the server.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target curling-net >/dev/null
stage=$build_dir/package
rm -rf "$stage"
mkdir -p "$stage/Vaskor_cnn" dist
cp "$build_dir/bin/curling-player.exe" "$stage/"
if [ -d networks ]; then
  cp networks/{1..16}net.txt "$stage/Vaskor_cnn/"
  networks_text="Vaskor_cnn\ holds the project's trained networks."
else
  build/bin/curling-net random "$stage/Vaskor_cnn" --seed 1 >/dev/null
  networks_text="No trained networks ship yet: Vaskor_cnn\ holds a PLACEHOLDER set with
random weights (written by curling-net random --seed 1). The player runs and
answers in time with it, but its shots carry no curling knowledge."
fi
march_level=${WIN_MARCH:-x86-64-v2}
march_note=
if [ "$march_level" = x86-64-v2 ]; then
  march_note=" (SSE4.2, which every processor that runs Windows 11 has)"
fi
# Windows line ends, for Notepad.
sed 's/$/\r/' > "$stage/README.txt" <<TEXT
curling-player for Windows (64-bit)
===================================

curling-player.exe is a computer curling player for the reference game
server. It needs no DLL and no installation, and a 64-bit processor of
level $march_level$march_note.

$networks_text

Entering it in a match on the server
------------------------------------
1. Unpack the zip into a folder of its own, for example C:\curling\player1\, so that
   curling-player.exe and the folder Vaskor_cnn\ lie side by side.
2. In the server's player settings, set the player's program path to
   C:\curling\player1\curling-player.exe.
3. The player reads Vaskor_cnn\1net.txt .. Vaskor_cnn\16net.txt from its
   working directory. Set the server's working directory for this player to
   the same folder (C:\curling\player1\); if the server has no such setting,
   start the server from that folder.
4. The player answers ISREADY within a few seconds (it loads sixteen networks
   and times its own speed); the server's default 15 s is enough.

The player takes no command-line arguments, reads no environment variables
and writes no files. It exits when the server closes its input.

Other networks: replace the sixteen files in Vaskor_cnn\ with your own
(1net.txt for the first shot of an end, 16net.txt for the last).
TEXT
rm -f dist/curling-player-win64.zip
(cd "$stage" && zip -q -X "$root/dist/curling-player-win64.zip" README.txt curling-player.exe Vaskor_cnn/{1..16}net.txt)
echo "build-windows: built ${targets[*]} in $build_dir/bin/"
echo "build-windows: dist/curling-player-win64.zip"
