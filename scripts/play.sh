#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target ruvak ruvak-server
exec build/release/client/ruvak "$@"
