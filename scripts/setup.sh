#!/usr/bin/env bash
# Installs the Debian packages the project builds with, when any is missing.
#   bash scripts/setup.sh            # the Linux build and its tests
#   bash scripts/setup.sh windows    # the Windows cross-build (scripts/build-windows.sh)
#   bash scripts/setup.sh wine       # Wine, to test the Windows programs
# Exits non-zero when a package cannot be installed.
set -euo pipefail

packages=(g++ cmake make libeigen3-dev libgtest-dev libgmock-dev libbenchmark-dev
          libbox2d-dev nlohmann-json3-dev libcairo2-dev
          pkg-config  # the referee's build finds cairo through it
          python3 python3-numpy python3-pytest python3-distributed python3-tqdm
          python3-torch python3-matplotlib
          chromium  # the referee report test opens the page in headless chromium
          clang libclang-rt-dev)  # clang and its sanitizer and libFuzzer runtimes: the fuzz targets

install_flags=()
case "${1:-}" in
  "") ;;
  windows)
    # dpkg-dev unpacks Debian's Box2D source package for the cross-build.
    packages=(g++-mingw-w64-x86-64-posix cmake make libeigen3-dev dpkg-dev zip) ;;
  wine)
    # Console programs only: none of the desktop packages Wine recommends.
    packages=(wine wine64)
    install_flags=(--no-install-recommends) ;;
  *)
    echo "usage: setup.sh [windows|wine]" >&2
    exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${install_flags[@]}" "${missing[@]}"
fi
