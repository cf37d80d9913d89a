#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need.
# Safe to run again: it does nothing once every package is present. With "fuzz" it also installs
# clang and its libFuzzer runtime, which only make fuzz needs; with "package" the desktop entry
# checker make package uses.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libqt6svg6 libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11vnc xauth x11-utils fonts-dejavu-core
  poppler-utils
  python3 python3-pyvisa python3-pyvisa-py
  libtirpc-dev rpcsvc-proto
)
case "${1:-}" in
  fuzz) packages+=(clang libclang-rt-14-dev) ;;
  package) packages+=(desktop-file-utils) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or install them with sudo apt-get install)." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
