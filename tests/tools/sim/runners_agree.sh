#!/usr/bin/env bash
# ruvak-sim play's two runners play the same games: its default (the rules alone) and --runner scene write the
# same log and the same summary but for the line that says how the games were played and how long they took;
# and the scene's own options are refused without it.
# Usage: runners_agree.sh RUVAK_SIM
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
args=(play --games 30 --seed 9 --user easy --opponents hard --seed-per-game on)
"$sim" "${args[@]}" --log "$dir/rules.jsonl" >"$dir/rules.txt"
"$sim" "${args[@]}" --runner scene --log "$dir/scene.jsonl" >"$dir/scene.txt"
cmp "$dir/rules.jsonl" "$dir/scene.jsonl"
summary() { grep -vE '^  (real time|virtual time|on the rules alone)' "$1"; }
diff <(summary "$dir/rules.txt") <(summary "$dir/scene.txt")
[[ $(grep -c '"event": "game_end"' "$dir/rules.jsonl") -eq 30 ]]
if "$sim" play --games 1 --seed 1 --step-ms 100 2>/dev/null; then
    echo "--step-ms was taken without --runner scene"
    exit 1
fi
echo "both runners: $(wc -l <"$dir/rules.jsonl") identical log lines"
