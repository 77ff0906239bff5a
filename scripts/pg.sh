#!/usr/bin/env bash
# Starts a throw-away PostgreSQL instance on a free loopback port for the server tests.
# Source it: `source scripts/pg.sh`; it exports RUVAK_TEST_PG_URL and stops the server when the shell exits.
# PostgreSQL refuses to run as root, so as root the instance runs as the system user "postgres".

ruvak_pg_start() {
    local bindir
    bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [[ -z "$bindir" || ! -x "$bindir/initdb" ]]; then
        echo "PostgreSQL is not installed; PostgreSQL tests will be skipped" >&2
        return 0
    fi
    local run=()
    if [[ $(id -u) -eq 0 ]]; then run=(runuser -u postgres --); fi
    RUVAK_PG_DIR=$(mktemp -d /tmp/ruvak-pg.XXXXXX)
    chmod 755 "$RUVAK_PG_DIR"
    [[ $(id -u) -eq 0 ]] && chown postgres "$RUVAK_PG_DIR"
    local port
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    "${run[@]}" "$bindir/initdb" -D "$RUVAK_PG_DIR/data" -U ruvak --auth=trust -E UTF8 >"$RUVAK_PG_DIR/initdb.log" 2>&1 \
        || { echo "initdb failed:"; cat "$RUVAK_PG_DIR/initdb.log"; return 1; }
    "${run[@]}" "$bindir/pg_ctl" -D "$RUVAK_PG_DIR/data" -l "$RUVAK_PG_DIR/server.log" -w \
        -o "-p $port -k $RUVAK_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null \
        || { echo "PostgreSQL did not start:"; cat "$RUVAK_PG_DIR/server.log"; return 1; }
    export RUVAK_TEST_PG_URL="postgresql://ruvak@127.0.0.1:$port/postgres"
    export RUVAK_PG_BINDIR="$bindir"
    trap ruvak_pg_stop EXIT
    echo "PostgreSQL for tests at $RUVAK_TEST_PG_URL"
}

ruvak_pg_stop() {
    [[ -n "${RUVAK_PG_DIR:-}" && -d "$RUVAK_PG_DIR/data" ]] || return 0
    local run=()
    if [[ $(id -u) -eq 0 ]]; then run=(runuser -u postgres --); fi
    "${run[@]}" "$RUVAK_PG_BINDIR/pg_ctl" -D "$RUVAK_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$RUVAK_PG_DIR"
}

ruvak_pg_start
