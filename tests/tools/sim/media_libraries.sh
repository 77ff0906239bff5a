#!/usr/bin/env bash
# ruvak-sim runs without the window, sound and picture libraries; the game, which shows a window, needs them
# (so a change in how the libraries are named cannot make the first check pass by accident).
# Usage: media_libraries.sh RUVAK_SIM RUVAK
set -euo pipefail
media='libSDL2_image|libSDL2_mixer'
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

sim=$(needed "$1")
if grep -E "$media" <<<"$sim"; then
    echo "ruvak-sim needs the libraries above; it should need none of them"
    exit 1
fi
if [[ $(needed "$2" | grep -cE "$media") -ne 2 ]]; then
    echo "the game does not name both SDL2_image and SDL2_mixer among its libraries:"
    needed "$2"
    exit 1
fi
echo "ruvak-sim needs: $(tr '\n' ' ' <<<"$sim")"
