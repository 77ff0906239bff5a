#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
# The game and its server only: tests and benchmarks need packages a player does not.
cmake --preset release -DRUVAK_BUILD_TESTS=OFF -DRUVAK_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j"$(nproc)" --target ruvak ruvak-server
exec build/release/client/ruvak "$@"
