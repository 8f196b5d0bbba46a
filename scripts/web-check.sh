#!/usr/bin/env bash
# Checks the browser build (build-web/site, scripts/build-web.sh) in headless
# chromium: the first picture offline, a page without storage, and, with the
# score server built (build/bin/wompelcar-server), a nickname typed on a phone's
# keyboard, registered and still known after the browser was closed.
#   scripts/web-check.sh [SITE]
# Not part of ./test (the web build is not): run it after scripts/build-web.sh.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=${1:-$root/build-web/site}
look=("$root/scripts/web-look.py" --site "$site" --timeout 60)
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
check() {  # check NAME web-look-arguments...
  local name=$1
  shift
  if "${look[@]}" "$@" >"$work/out" 2>&1; then
    echo "web-check: $name: ok"
  else
    echo "web-check: $name: FAILED"
    sed 's/^/    /' "$work/out"
    failed=1
  fi
}
log_has() { echo "window.wompelLog.some(function (l) { return l.indexOf('$1') >= 0; })"; }

check "first picture, offline without config.json" \
  --expect "$(log_has 'playing offline')" --expect "document.getElementById('canvas').width > 0"

check "no storage: the game plays and says so" --no-storage --seconds 1 \
  --expect "$(log_has 'progress cannot be kept')" --expect "!Module.wompelStorage.persistent"

check "served without isolation headers: the page says why it cannot start" --no-isolation \
  --wait "not cross-origin isolated" --timeout 20 --expect "document.getElementById('status').hidden === false"

server=$root/build/bin/wompelcar-server
if [ -x "$server" ]; then
  port=$((20000 + RANDOM % 20000))
  page_port=$((port + 1))
  token=webcheck$RANDOM$RANDOM
  WOMPEL_API_TOKEN=$token "$server" --port "$port" --db "$work/scores.db" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 300); do
    grep -q "listening" "$work/server.log" 2>/dev/null && break
    sleep 0.1
  done
  if ! grep -q "listening" "$work/server.log"; then
    echo "web-check: the score server did not start:"
    sed 's/^/    /' "$work/server.log"
    exit 1
  fi
  profile=$work/profile
  # The field at the dialog's middle, typed into as a phone's keyboard does, then "Los geht's";
  # the server gives the name its number ("Wompelcheck#1234"): the typed text must arrive once.
  WOMPEL_API_TOKEN=$token check "a nickname typed on a phone, registered" \
    --phone 1280x640@1 --profile "$profile" --port "$page_port" --api "127.0.0.1:$port" \
    --params "scene=MenuScene" --seconds 3 \
    --do "tap:640,305" --do "wait:1" --do "type:Wompelcheck" --do "wait:1" --do "tap:640,450" \
    --do "wait:4" \
    --expect "/^Wompelcheck#[0-9]+\$/.test(Object.keys(JSON.parse(Module.FS.readFile('/userdata/player-secrets.json', {encoding: 'utf8'})).players).join())"
  grep -q "POST /api/v2/nickname 200" "$work/server.log" || {
    echo "web-check: the server saw no registration"
    failed=1
  }
  WOMPEL_API_TOKEN=$token check "the player is known after the browser was closed" \
    --profile "$profile" --port "$page_port" --api "127.0.0.1:$port" --params "scene=MenuScene" \
    --expect "Module.FS.readdir('/userdata').indexOf('player-secrets.json') >= 0"
else
  echo "web-check: no $server (build it for the online checks); skipped them"
fi
exit $failed
