#!/usr/bin/env bash
# Fails when an include crosses a layer the wrong way:
# - SDL, curl, Beast and Asio belong to client/platform/ and server/ only;
# - each client folder includes only the layers below it (platform <- core <- singleplayer <- online,
#   services, ads_analytics <- screens <- app; online and ads_analytics use services), as the layer
#   libraries in client/CMakeLists.txt link;
# - the server includes no client code and the client no server code; tests/e2e/, bench/ and tools/ may
#   include anything, and tests/client/ and tests/server/ keep to their side.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
report() {
    echo "$1"
    echo "$2" | sed 's/^/  /'
    failed=1
}

# Project includes ("layer/...") of the C++ files under a folder, as "file:line:layer".
includes() {
    grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_]+/' "$1" --include='*.h' --include='*.cpp' |
        sed -E 's/^([^:]+:[0-9]+):.*"([A-Za-z_]+)\/$/\1:\2/' || true
}

leaks=$(grep -rnE '#include[[:space:]]*[<"](SDL2?/|SDL[_a-z]*\.h|curl/|boost/beast|boost/asio)' client \
    --include='*.h' --include='*.cpp' | grep -v '^client/platform/' || true)
[[ -z "$leaks" ]] || report "Platform libraries included outside client/platform/:" "$leaks"

client_layers="platform core singleplayer online services ads_analytics screens app"
declare -A below=(
    [platform]="platform"
    [core]="platform core"
    [singleplayer]="platform core singleplayer"
    [services]="platform core singleplayer services"
    [online]="platform core singleplayer services online"
    [ads_analytics]="platform core singleplayer services ads_analytics"
    [screens]="platform core singleplayer online services ads_analytics screens"
    [app]="$client_layers"
)

is_in() {
    local word=$1 list=$2
    [[ " $list " == *" $word "* ]]
}

for layer in $client_layers; do
    [[ -d "client/$layer" ]] || continue
    bad=""
    while IFS=: read -r file line target; do
        [[ -n "$file" ]] || continue
        if [[ "$target" == server ]] || { is_in "$target" "$client_layers" && ! is_in "$target" "${below[$layer]}"; }; then
            bad+="$file:$line: includes $target/"$'\n'
        fi
    done < <(includes "client/$layer")
    [[ -z "$bad" ]] || report "client/$layer/ may include only ${below[$layer]}:" "${bad%$'\n'}"
done

check_side() {
    local dir=$1 forbidden=$2 what=$3 bad=""
    [[ -d "$dir" ]] || return 0
    while IFS=: read -r file line target; do
        [[ -n "$file" ]] || continue
        is_in "$target" "$forbidden" && bad+="$file:$line: includes $target/"$'\n'
    done < <(includes "$dir")
    [[ -z "$bad" ]] || report "$dir/ includes $what:" "${bad%$'\n'}"
}
check_side server "$client_layers client" "client code"
check_side tests/server "$client_layers client" "client code"
check_side tests/client "server" "server code"

if ((failed)); then
    exit 1
fi
echo "layers: ok"
