#!/usr/bin/env bash
# A stand-in for the system browser for the local identity provider's sign-in page: opens the page it is
# given, fills in the user and presses a button, and follows the redirect to the game's loopback port, as
# a person in a browser would. Usable as xdg-open's $BROWSER.
#   SCRIPTED_BROWSER_SUB, _NAME, _EMAIL   the user to sign in as (default: the page's values)
#   SCRIPTED_BROWSER_ACTION               signin (default) or cancel
#   SCRIPTED_BROWSER_LOG                  a file that gets one line per step
set -euo pipefail
url="$1"
log() { if [[ -n "${SCRIPTED_BROWSER_LOG:-}" ]]; then echo "$*" >>"$SCRIPTED_BROWSER_LOG"; fi; }
log "open ${url%%\?*}"
page=$(curl -sS --fail --max-time 10 "$url")
base="${url%%/authorize*}"
args=()
while IFS= read -r field; do
    name="${field%%=*}"
    value="${field#*=}"
    args+=(--data-urlencode "$name=$value")
done < <(printf '%s' "$page" | grep -oE '<input type="hidden" name="[a-z_]+" value="[^"]*"' |
    sed -E 's/.*name="([a-z_]+)" value="([^"]*)"/\1=\2/')
value_of() { printf '%s' "$page" | grep -oE "name=\"$1\" id=\"$1\" value=\"[^\"]*\"" | sed -E 's/.*value="([^"]*)"/\1/'; }
sub="${SCRIPTED_BROWSER_SUB:-$(value_of sub)}"
name="${SCRIPTED_BROWSER_NAME:-$(value_of name)}"
email="${SCRIPTED_BROWSER_EMAIL-$(value_of email)}"
action="${SCRIPTED_BROWSER_ACTION:-signin}"
log "press $action as $sub"
# The provider answers with a redirect to the game's loopback address; curl follows it with a GET.
answer=$(curl -sS --fail --max-time 10 -L "${args[@]}" --data-urlencode "sub=$sub" --data-urlencode "name=$name" \
    --data-urlencode "email=$email" --data-urlencode "action=$action" "$base/authorize")
log "game says: $(printf '%s' "$answer" | grep -oE '<h1>[^<]*</h1>' | sed -E 's/<\/?h1>//g')"
