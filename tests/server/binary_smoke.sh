#!/usr/bin/env bash
# The ruvak-server program as deployed: it starts on a port the system picks, answers /health, has the
# realtime rooms and the chat on the same port (an upgrade without a token is refused, not unknown), and
# shuts down cleanly on SIGTERM.
set -euo pipefail
server=$1
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
"$server" --listen 127.0.0.1:0 --port-file "$dir/port" --data-dir "$dir" --password-cost minimum 2>"$dir/log" &
pid=$!
for _ in $(seq 1 100); do [[ -s "$dir/port" ]] && break; sleep 0.05; done
port=$(cat "$dir/port")
status() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$@"; }
upgrade=(-H "Connection: Upgrade" -H "Upgrade: websocket" -H "Sec-WebSocket-Version: 13"
         -H "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==")
[[ $(status "http://127.0.0.1:$port/health") == 200 ]] || { echo "health check failed"; cat "$dir/log"; exit 1; }
for path in realtime chat; do
    got=$(status "${upgrade[@]}" "http://127.0.0.1:$port/$path")
    [[ $got == 401 ]] || { echo "/$path answered $got to an upgrade without a token (want 401)"; exit 1; }
done
kill -TERM "$pid"
wait "$pid"
grep -q "shutting down" "$dir/log" || { echo "no clean shutdown"; cat "$dir/log"; exit 1; }
echo "ruvak-server smoke: ok"
