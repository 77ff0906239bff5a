#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)
werror=ON
export CTEST_OUTPUT_ON_FAILURE=1
# Tests never open a real display or sound device.
export SDL_AUDIODRIVER=dummy

scripts/check-layers.sh

# The normal build of the tests is the debug build: it compiles in half the time of an optimised one, and
# the tests do not need the speed. The play command builds the release preset.
echo "== normal build"
cmake --preset debug -DRUVAK_WERROR=$werror >/dev/null
cmake --build --preset debug -j"$jobs"

echo "== sanitizer build"
cmake --preset asan -DRUVAK_WERROR=$werror >/dev/null
cmake --build --preset asan -j"$jobs"

source scripts/pg.sh

echo "== tests (normal build)"
ctest --preset debug -j"$jobs" --timeout 300
echo "== tests (sanitizer build)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset asan -j"$jobs" --timeout 600
# Each parser of outside input briefly under libFuzzer, on the seed corpus kept in fuzz/corpus.
echo "== fuzzing (${RUVAK_FUZZ_SECONDS:-5} s per target)"
FUZZ_JOBS=$jobs scripts/fuzz.sh all "${RUVAK_FUZZ_SECONDS:-5}"
echo "== all tests passed"
