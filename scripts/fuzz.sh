#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, only the sources the parsers need) and runs one of
# them, or all in turn, for SECONDS each on its seed corpus in fuzz/corpus/TARGET (with the words of
# fuzz/dict/TARGET.dict, where there is one). The seeds are read, never
# changed; what the run adds stays in a temporary folder. A crash stops with the failing input written to
# build/fuzz/crashes/ (replay it: build/fuzz/fuzz/fuzz_TARGET FILE).
#
# Usage: scripts/fuzz.sh TARGET|all SECONDS
#   TARGET: ws_frames urlencoded multipart room_frames chat_frames language template chat_text
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(ws_frames urlencoded multipart room_frames chat_frames language template chat_text)
if [[ $# -ne 2 || ! "$2" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh TARGET|all SECONDS (TARGET: ${targets[*]})" >&2
    exit 2
fi
if [[ "$1" == all ]]; then
    run=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $1 "* ]]; then
    run=("$1")
else
    echo "unknown fuzz target: $1 (one of: ${targets[*]})" >&2
    exit 2
fi
seconds=$2

cmake --preset fuzz >/dev/null
build_targets=()
for t in "${run[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build --preset fuzz -j"${FUZZ_JOBS:-$(nproc)}" --target "${build_targets[@]}"

mkdir -p build/fuzz/crashes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in "${run[@]}"; do
    mkdir -p "$work/$t"
    log="$work/$t.log"
    dict=()
    [[ -f "fuzz/dict/$t.dict" ]] && dict=(-dict="fuzz/dict/$t.dict")
    if ! build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/crashes/$t-" "${dict[@]}" "$work/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz $t: FAILED (the input is in build/fuzz/crashes/)" >&2
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s without a crash"
done
