#!/usr/bin/env bash
# Fails when a game layer includes a platform library directly: SDL, curl, Beast and Asio belong to
# client/platform/ and server/ only.
set -euo pipefail
cd "$(dirname "$0")/.."
leaks=$(grep -rnE '#include[[:space:]]*[<"](SDL2?/|SDL[_a-z]*\.h|curl/|boost/beast|boost/asio)' client \
    --include='*.h' --include='*.cpp' | grep -v '^client/platform/' || true)
if [[ -n "$leaks" ]]; then
    echo "Platform libraries included outside client/platform/:"
    echo "$leaks"
    exit 1
fi
echo "layers: ok"
