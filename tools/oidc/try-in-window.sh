#!/usr/bin/env bash
# Tries the social-network and Apple sign-in once in a real window, on one machine: the local identity
# provider, a server that trusts it, and the game in an X server in memory, whose system browser
# (xdg-open's $BROWSER) is the scripted browser of the tests. Clicks go to the window (xdotool) and a
# picture of the screen is taken at each step (ImageMagick's import).
#   tools/oidc/try-in-window.sh BUILD_DIR OUT_DIR [English|Swedish]
# Needs xvfb-run, xdotool and imagemagick (apt-get install xvfb xauth xdotool imagemagick).
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
lang="${3:-English}"
suffix=$([[ "$lang" == Swedish ]] && echo sv || echo en)
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/ruvak-oidc-issuer" --listen 127.0.0.1:0 --client ruvak-desktop --port-file "$work/issuer.port" \
    >"$work/issuer.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/issuer.port" ]] && break; sleep 0.1; done
issuer="http://127.0.0.1:$(cat "$work/issuer.port")"

"$build/server/ruvak-server" --listen 127.0.0.1:0 --port-file "$work/server.port" --data-dir "$work/data" \
    --password-cost minimum --social-issuer "$issuer" --social-client-id ruvak-desktop \
    --apple-issuer "$issuer" --apple-client-id ruvak-desktop >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/server.port" ]] && break; sleep 0.1; done
server="http://127.0.0.1:$(cat "$work/server.port")"

# One configuration folder per device, both providers in its settings.
for device in device-1 device-2; do
    mkdir -p "$work/$device"
    printf '{"LanguageSet": {"type": "int", "value": 1}, "CurrentLanguage": {"type": "string", "value": "%s"},
 "SocialIssuer": {"type": "string", "value": "%s"}, "SocialClientId": {"type": "string", "value": "ruvak-desktop"},
 "AppleIssuer": {"type": "string", "value": "%s"}, "AppleClientId": {"type": "string", "value": "ruvak-desktop"}}\n' \
        "$lang" "$issuer" "$issuer" >"$work/$device/prefs.json"
done

inside() {
    set -euo pipefail
    local game=""
    # start CONFIG SUB NAME EMAIL: the game, whose browser signs in as that user.
    start() {
        SCRIPTED_BROWSER_SUB="$2" SCRIPTED_BROWSER_NAME="$3" SCRIPTED_BROWSER_EMAIL="$4" \
            "$GAME" --server "$SERVER" --config-dir "$1" >>"$WORK/game.log" 2>&1 &
        game=$!
        local win=""
        for _ in $(seq 100); do
            win=$(xdotool search --pid "$game" 2>/dev/null | head -1 || true)
            [[ -n "$win" ]] && break
            sleep 0.1
        done
        [[ -n "$win" ]] || { echo "no window"; exit 1; }
    }
    stop() { kill "$game"; wait "$game" 2>/dev/null || true; game=""; }
    shot() { sleep "${2:-1.5}"; import -window root "$OUT/$1-$SUFFIX.png"; echo "shot $1"; }
    click() { xdotool mousemove --sync "$1" "$2" click 1; }

    start "$WORK/device-1" fb-2001 "Robin Social" robin@example.com
    shot social-login 3
    click 340 520 # "ConnectWithFacebook"
    shot social-user-name 3
    click 640 340 # the user-name field
    xdotool type --delay 40 "robin-$SUFFIX"
    shot social-user-name-typed 0.5
    click 765 518 # "Continue"
    shot social-tutorial 3
    click 1105 82 # the tutorial's "Skip"
    shot social-main-menu 1
    stop

    start "$WORK/device-2" apple-3001 "Noa Apple" noa@relay.example
    shot apple-login 3
    click 340 600 # the Apple button
    shot apple-nickname 3
    click 640 340 # the nickname field
    xdotool type --delay 40 "noa-$SUFFIX"
    shot apple-nickname-typed 0.5
    click 765 518 # "Continue"
    shot apple-tutorial 3
    click 1105 82 # the tutorial's "Skip"
    shot apple-main-menu 1
    stop
}

export GAME="$build/client/ruvak" SERVER="$server" WORK="$work" OUT="$out" SUFFIX="$suffix"
export BROWSER="$here/tests/e2e/support/scripted-browser.sh" SCRIPTED_BROWSER_LOG="$work/browser.log"
export SDL_AUDIODRIVER=dummy
# xvfb-run is a POSIX shell script, which drops exported functions: the steps go in a file.
{ declare -f inside; echo inside; } >"$work/inside.sh"
xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/inside.sh"
echo "== browser"
cat "$work/browser.log"
echo "== game log (sign-in lines)"
grep -E "SocialLogin|Apple|CheckFbRegister|FbRegister" "$work/game.log" || true
