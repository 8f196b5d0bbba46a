#!/usr/bin/env bash
# Ranking requests with wrk (Debian package "wrk") against the real program
# with 2 worker threads and 100,000 players, each request for a random player.
#
#   bench/server_ranking_wrk.sh [BUILD_DIR] [CONNECTIONS] [SECONDS]
#
# BUILD_DIR holds bin/wompelcar-server (default build-bench); CONNECTIONS
# defaults to 2. bench/server_http_vs_nginx.sh compares with nginx.
set -euo pipefail
build=${1:-build-bench}
connections=${2:-2}
seconds=${3:-10}
server="$build/bin/wompelcar-server"
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk" >&2; exit 2; }
[ -x "$server" ] || { echo "$server is missing: ninja -C $build wompelcar-server" >&2; exit 2; }

dir=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
export WOMPEL_API_TOKEN=benchtokenbenchtokenbenchtokenbenchtokenbenchtokenbenchtoken

# Starts the server on a free port; sets pid and port.
start() {
  "$server" --port 0 --db "$dir/scores.db" --threads 2 >"$dir/out" 2>>"$dir/server.log" &
  pid=$!
  for _ in $(seq 100); do grep -q listening "$dir/out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$dir/out" | head -1)
}

start  # creates the schema
kill -TERM "$pid" && wait "$pid"
pid=
"$(dirname "$0")/seed_players.py" "$dir/scores.db" "$dir/keys.txt"

cat >"$dir/ranking.lua" <<LUA
local keys = {}
for line in io.lines("$dir/keys.txt") do keys[#keys + 1] = line end
math.randomseed(os.time())
request = function()
  return wrk.format("GET", "/api/v2/highscore/wompelcar/money/ranking",
    {["apitoken"] = "$WOMPEL_API_TOKEN", ["Cache-Control"] = "no-cache", ["nickname"] = keys[math.random(#keys)]})
end
LUA

start
threads=$(( connections < 2 ? connections : 2 ))
wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$dir/ranking.lua" "http://127.0.0.1:$port/"
