#!/usr/bin/env bash
# Serves a browser build of the game on 127.0.0.1 with a score server of its
# own: a free port, a throwaway database and a fresh API token. Prints the
# page's address on a line of its own and serves until Ctrl-C (or SIGTERM),
# then removes the database.
#   scripts/serve-web.sh SERVER-BINARY SITE-FOLDER     (./play --web runs it)
set -euo pipefail
server=$1
site=$2
if [ ! -f "$site/index.html" ]; then
  echo "serve-web: $site/index.html is missing (scripts/build-web.sh builds it)" >&2
  exit 1
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wompelcar-web.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 0' INT TERM
# 60 letters and digits, as the game's own token; in a file, not on the command line.
(set +o pipefail; head -c 180 /dev/urandom | base64 | tr -dc A-Za-z0-9 | head -c 60) > "$tmp/token"
mkfifo "$tmp/out"
"$server" --host 127.0.0.1 --port 0 --db "$tmp/scores.db" --api-token-file "$tmp/token" \
  --web-game "$site" --log "$tmp/requests.log" > "$tmp/out" &
pid=$!
exec 3< "$tmp/out"
if ! read -r -t 60 first <&3; then
  echo "serve-web: the server did not start" >&2
  exit 1
fi
port=${first##*:}
echo "Das Spiel im Browser (Strg-C beendet):"
echo "http://127.0.0.1:$port/spielen"
# Keep reading the server's stdout so it never blocks on a full pipe.
cat <&3 >/dev/null &
wait "$pid"
