#!/usr/bin/env bash
# Installs the Debian packages Ruvak needs, but only those that are missing.
# Usage: scripts/deps.sh build|test
set -euo pipefail

build_pkgs=(g++ cmake ninja-build pkg-config
    libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
    libcurl4-openssl-dev nlohmann-json3-dev libboost-dev libpqxx-dev libsodium-dev
    libcli11-dev libsqlite3-dev libcjose-dev libjansson-dev libssl-dev zlib1g-dev libunistring-dev xdg-utils)
# clang with its runtime libraries builds the libFuzzer targets (scripts/fuzz.sh).
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev postgresql xvfb xauth curl clang libclang-rt-14-dev)

want=("${build_pkgs[@]}")
if [[ "${1:-build}" == "test" ]]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
