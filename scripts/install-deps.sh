#!/usr/bin/env bash
# Installs the Debian packages zub needs to build, test and benchmark.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev libre2-dev libicu-dev libhowardhinnant-date-dev tzdata libtsl-ordered-map-dev
  python3 python3-dev python3-pytest python3-networkx python3-igraph
  python3-mypy python3-numpy python3-pip python3-venv python3-setuptools python3-wheel
  clang-format
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || $SUDO apt-get update
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
