#!/usr/bin/env bash
# Ranking requests with wrk (Debian package "wrk") against the real program
# with 2 worker threads and 100,000 players, each request for a random player.
#
#   bench/server_ranking_wrk.sh [BUILD_DIR] [CONNECTIONS] [SECONDS]
#
# BUILD_DIR holds bin/wompelcar-server (default build-bench). The server gives
# each open connection a worker thread, so CONNECTIONS beyond its 2 threads
# only queue (default 2).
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
python3 - "$dir/scores.db" "$dir/keys.txt" <<'PY'
import random, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rng = random.Random(7)
rows = []
for i in range(100000):
    name = "Spieler%d" % i
    suffix = 1000 + i % 9000
    nick = "%s#%d" % (name, suffix)  # word characters only: the ranking key is the nickname
    rows.append((name, suffix, nick, nick, rng.randint(0, 200000), i + 1))
db.executemany("INSERT INTO players (name, suffix, nickname, rank_key, money, money_seq, secret_hash, created_at)"
               " VALUES (?, ?, ?, ?, ?, ?, '', 0)", rows)
db.commit()
with open(sys.argv[2], "w") as f:
    f.write("\n".join(r[2] for r in rows) + "\n")
PY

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
