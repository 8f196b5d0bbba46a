#!/usr/bin/env bash
# The score server beside nginx serving the very bytes of its replies, in one
# run, on 127.0.0.1, with 100,000 players:
#  1. each public route — the game's JSON ranking for one fixed requester and
#     for a random one per request, the ranking page `/`, a level page and a
#     level's replay — against nginx serving that route's reply as a static
#     file, with wrk on 2 threads at 2, 32 and 256 connections, interleaved
#     (nginx, server, nginx, server, ...), ROUNDS rounds of SECONDS each;
#  2. money writes alone, then beside 8 clients that search names and read
#     deep ranking pages as fast as they can: the writes' p50 both ways;
#  3. 256 connections each sending its next request as soon as its reply is
#     in: requests per connection, so a starved connection shows;
#  4. 10,000 keep-alive connections held open, every one of them answered twice.
# Prints markdown tables (docs/server-operations.md keeps the last ones).
#
#   bench/server_http_vs_nginx.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#
# Installs nginx and wrk (Debian packages) when they are missing, builds
# wompelcar-server and bench_server_connections into BUILD_DIR (default
# build-bench; a BUILD_DIR with only bin/ in it is run as it is), and raises the open-file limit for itself and the servers.
# Both servers get two threads for connections (nginx: 2 workers; ours:
# --io-threads 2, plus 2 workers for the routes); ours logs one request line
# in 100 (--access-log-every 100), nginx none.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-5}
rounds=${3:-3}

if ! command -v nginx >/dev/null || ! command -v wrk >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nginx wrk >/dev/null
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" -ge 10300 ] || { echo "open-file limit $(ulimit -n) is below what 10,000 connections need" >&2; exit 2; }

# A directory with bin/ but no build files holds programs built before (an
# earlier version to compare with): they are run as they are.
if [ -f "$build/build.ninja" ] || [ ! -x "$build/bin/wompelcar-server" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWOMPEL_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j 8 --target wompelcar-server bench_server_connections >/dev/null
fi

dir=$(mktemp -d)
server_pid=
nginx_pid=
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
chmod 755 "$dir"
export WOMPEL_API_TOKEN=benchtokenbenchtokenbenchtokenbenchtokenbenchtokenbenchtoken

start_server() {
  "$build/bin/wompelcar-server" --port 0 --db "$dir/scores.db" --threads 2 --io-threads 2 \
    --log "$dir/server.log" --access-log-every 100 >"$dir/out" &
  server_pid=$!
  for _ in $(seq 200); do grep -q listening "$dir/out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$dir/out" | head -1)
}
start_server  # creates the schema
kill -TERM "$server_pid" && wait "$server_pid"
bench/seed_players.py "$dir/scores.db" "$dir/keys.txt"
start_server

# The brewery's best run is a player's, as on a live server.
python3 - "$dir/keys.txt" "$WOMPEL_API_TOKEN" >"$dir/levelscore.json" <<'PY'
import json, sys
player = open(sys.argv[1]).readline().strip()
bot = [l for l in json.load(open("assets/ghosts/levels.json"))["levels"] if l["level"] == "Brauerei1"][0]["bot"]
print(json.dumps({"apitoken": sys.argv[2], "nickname": player, "points": bot["points"], "level": "Brauerei1",
                  "ghost": open("assets/ghosts/Brauerei.txt").read().strip()}))
PY
curl -sf "http://127.0.0.1:$port/api/v2/highscore/wompelcar" -H 'Content-Type: application/json' \
  --data-binary @"$dir/levelscore.json" -o /dev/null || { echo "could not store the brewery run" >&2; exit 1; }

# nginx serves each route's real reply as a file at the same path (the
# query is not part of the file name: nginx looks at the path only).
# name|path|lua script|file under www
routes=(
  "JSON ranking, fixed requester|/api/v2/highscore/wompelcar/money/ranking|fixed|api/v2/highscore/wompelcar/money/ranking"
  "JSON ranking, random requester|/api/v2/highscore/wompelcar/money/ranking|random|api/v2/highscore/wompelcar/money/ranking"
  "page /|/|fixed|index.html"
  "level page|/level/Brauerei1|fixed|level/Brauerei1"
  "replay|/api/v2/public/replay?level=Brauerei1|fixed|api/v2/public/replay"
)
mkdir -p "$dir/tmp"
for r in "${routes[@]}"; do
  IFS='|' read -r _ path _ file <<<"$r"
  mkdir -p "$(dirname "$dir/www/$file")"
  curl -sf "http://127.0.0.1:$port$path" -H "apitoken: $WOMPEL_API_TOKEN" -H 'nickname: Spieler7#1007' \
    -o "$dir/www/$file"
done
# A port the system hands out as free (the one beside ours may be taken).
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$dir/nginx.conf" <<CONF
$( [ "$(id -u)" -eq 0 ] && echo "user root;" )
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/nginx-error.log;
events { worker_connections 16384; }
http {
  access_log off;
  keepalive_requests 10000000;
  keepalive_timeout 5s;
  client_body_temp_path $dir/tmp; proxy_temp_path $dir/tmp; fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp; scgi_temp_path $dir/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    root $dir/www;
    default_type "application/json; charset=utf-8";
  }
}
CONF
"$nginx_bin" -c "$dir/nginx.conf" -g "daemon off;" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$nginx_port/api/v2/highscore/wompelcar/money/ranking" -o /dev/null && break; sleep 0.05; done

cat >"$dir/random.lua" <<LUA
local keys = {}
for line in io.lines("$dir/keys.txt") do keys[#keys + 1] = line end
math.randomseed(os.time())
request = function()
  return wrk.format("GET", nil,
    {["apitoken"] = "$WOMPEL_API_TOKEN", ["Cache-Control"] = "no-cache", ["nickname"] = keys[math.random(#keys)]})
end
LUA
cat >"$dir/fixed.lua" <<LUA
wrk.headers["apitoken"] = "$WOMPEL_API_TOKEN"
wrk.headers["Cache-Control"] = "no-cache"
wrk.headers["nickname"] = "Spieler7#1007"
LUA
# Readers that search names and read deep pages; writers that set money.
cat >"$dir/readers.lua" <<LUA
math.randomseed(os.time())
request = function()
  if math.random(2) == 1 then
    return wrk.format("GET", "/?suche=" .. math.random(10, 99999))
  end
  return wrk.format("GET", "/?seite=" .. math.random(2, 2000))
end
LUA
cat >"$dir/writes.lua" <<LUA
local keys = {}
for line in io.lines("$dir/keys.txt") do keys[#keys + 1] = line end
math.randomseed(os.time() + 1)
request = function()
  local body = '{"apitoken":"$WOMPEL_API_TOKEN","nickname":"' .. keys[math.random(#keys)] ..
    '","money":"' .. math.random(0, 200000) .. '"}'
  return wrk.format("POST", "/api/v2/highscore/wompelcar/money/update", {["Content-Type"] = "application/json"}, body)
end
LUA

# One wrk run; prints "requests_per_s p99_ms errors" (or p50 with a 4th argument).
run_wrk() {
  local url=$1 connections=$2 script=$3 quantile=${4:-99} threads=${5:-2} out
  out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$dir/$script.lua" "$url")
  awk '
    /Requests\/sec:/ { rps = $2 }
    $1 == q "%" { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); p99 = v / 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v); p99 = v } else if (v ~ /s$/) { sub(/s$/, "", v); p99 = v * 1000 } }
    /Non-2xx|Socket errors/ { errors = errors $0 " " }
    END { printf "%.0f %.3f %s\n", rps, p99, (errors == "" ? "none" : "yes") }' q="$quantile" <<<"$out"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "| Route | Connections | nginx req/s | server req/s | ratio | nginx p99 | server p99 | p99 ratio | errors |"
echo "|---|---|---|---|---|---|---|---|---|"
for r in "${routes[@]}"; do
  IFS='|' read -r name path script _ <<<"$r"
  for c in 2 32 256; do
    : >"$dir/n"; : >"$dir/s"
    errors=none
    for _ in $(seq "$rounds"); do
      read -r nr np ne < <(run_wrk "http://127.0.0.1:$nginx_port$path" "$c" "$script")
      read -r sr sp se < <(run_wrk "http://127.0.0.1:$port$path" "$c" "$script")
      echo "$nr $np" >>"$dir/n"; echo "$sr $sp" >>"$dir/s"
      [ "$ne" != none ] || [ "$se" != none ] && errors=yes
    done
    nr=$(cut -d' ' -f1 "$dir/n" | median); np=$(cut -d' ' -f2 "$dir/n" | median)
    sr=$(cut -d' ' -f1 "$dir/s" | median); sp=$(cut -d' ' -f2 "$dir/s" | median)
    awk -v name="$name" -v c="$c" -v nr="$nr" -v sr="$sr" -v np="$np" -v sp="$sp" -v e="$errors" 'BEGIN {
      printf "| %s | %d | %d | %d | %.2f | %.2f ms | %.2f ms | %.2f | %s |\n", name, c, nr, sr, sr / nr, np, sp, sp / np, e }'
  done
done
echo
echo "Medians of $rounds interleaved runs of ${seconds} s each, wrk -t2."
echo

# Writes alone, then beside 8 readers: one writing connection, p50 of each round.
: >"$dir/alone"; : >"$dir/beside"
for _ in $(seq "$rounds"); do
  read -r _ p50 _ < <(run_wrk "http://127.0.0.1:$port/" 1 writes 50 1)
  echo "$p50" >>"$dir/alone"
  wrk -t2 -c8 -d"$((seconds + 1))s" -s "$dir/readers.lua" "http://127.0.0.1:$port/" >"$dir/readers.out" &
  readers=$!
  sleep 0.5
  read -r _ p50 _ < <(run_wrk "http://127.0.0.1:$port/" 1 writes 50 1)
  echo "$p50" >>"$dir/beside"
  wait "$readers"
  reads=$(awk '/Requests\/sec:/ { print $2 }' "$dir/readers.out")
done
alone=$(median <"$dir/alone"); beside=$(median <"$dir/beside")
echo "| Money writes | p50 alone | p50 beside 8 readers | ratio | readers' req/s |"
echo "|---|---|---|---|---|"
awk -v a="$alone" -v b="$beside" -v r="$reads" 'BEGIN { printf "| 1 connection | %.3f ms | %.3f ms | %.2f | %.0f |\n", a, b, b / a, r }'
echo
"$build/bin/bench_server_connections" "$port" "$WOMPEL_API_TOKEN" fair 256 "$seconds"
"$build/bin/bench_server_connections" "$port" "$WOMPEL_API_TOKEN" hold 10000 | tail -n 1
echo "server: $(grep -c ' 200 ' "$dir/server.log") sampled request lines with 200, $(grep -vc ' 200 \|listening\|SIGTERM\|stopped\|capped' "$dir/server.log") other log lines"
