#!/usr/bin/env bash
# The score server's HTTP layer beside nginx, in one run, on 127.0.0.1:
#  1. the ranking route with 100,000 players (each request for a random
#     player) and nginx serving a ranking reply of the same form as a static
#     file, with wrk on 2 threads at 2, 32 and 256 connections, interleaved
#     (nginx, server, nginx, server, ...), ROUNDS rounds of SECONDS each;
#  2. 256 connections each sending its next request as soon as its reply is
#     in: requests per connection, so a starved connection shows;
#  3. 10,000 keep-alive connections held open, every one of them answered twice.
# Prints a markdown table (docs/server-api.md keeps the last one).
#
#   bench/server_http_vs_nginx.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#
# Installs nginx and wrk (Debian packages) when they are missing, builds
# wompelcar-server and bench_server_connections into BUILD_DIR (default
# build-bench; a BUILD_DIR with only bin/ in it is run as it is), and raises the open-file limit for itself and the servers.
# Both servers get two threads for connections (nginx: 2 workers; ours:
# --io-threads 2, plus 2 workers for the routes).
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
    --log "$dir/server.log" >"$dir/out" &
  server_pid=$!
  for _ in $(seq 200); do grep -q listening "$dir/out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$dir/out" | head -1)
}
start_server  # creates the schema
kill -TERM "$server_pid" && wait "$server_pid"
bench/seed_players.py "$dir/scores.db" "$dir/keys.txt"
start_server

# nginx serves a real ranking reply (top 50 and the asking player) as a file.
mkdir -p "$dir/www/api/v2/highscore/wompelcar/money" "$dir/tmp"
curl -sf "http://127.0.0.1:$port/api/v2/highscore/wompelcar/money/ranking" -H "apitoken: $WOMPEL_API_TOKEN" \
  -H 'nickname: Spieler7#1007' -o "$dir/www/api/v2/highscore/wompelcar/money/ranking"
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

cat >"$dir/ranking.lua" <<LUA
local keys = {}
for line in io.lines("$dir/keys.txt") do keys[#keys + 1] = line end
math.randomseed(os.time())
request = function()
  return wrk.format("GET", "/api/v2/highscore/wompelcar/money/ranking",
    {["apitoken"] = "$WOMPEL_API_TOKEN", ["Cache-Control"] = "no-cache", ["nickname"] = keys[math.random(#keys)]})
end
LUA

# One wrk run; prints "requests_per_s p99_ms errors".
run_wrk() {
  local url=$1 connections=$2 out
  out=$(wrk -t2 -c"$connections" -d"${seconds}s" --latency -s "$dir/ranking.lua" "$url")
  awk '
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); p99 = v / 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v); p99 = v } else if (v ~ /s$/) { sub(/s$/, "", v); p99 = v * 1000 } }
    /Non-2xx|Socket errors/ { errors = errors $0 " " }
    END { printf "%.0f %.3f %s\n", rps, p99, (errors == "" ? "none" : "yes") }' <<<"$out"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "| Connections | nginx req/s | server req/s | ratio | nginx p99 | server p99 | p99 ratio | errors |"
echo "|---|---|---|---|---|---|---|---|"
for c in 2 32 256; do
  : >"$dir/n"; : >"$dir/s"
  errors=none
  for _ in $(seq "$rounds"); do
    read -r nr np ne < <(run_wrk "http://127.0.0.1:$nginx_port/" "$c")
    read -r sr sp se < <(run_wrk "http://127.0.0.1:$port/" "$c")
    echo "$nr $np" >>"$dir/n"; echo "$sr $sp" >>"$dir/s"
    [ "$ne" != none ] || [ "$se" != none ] && errors=yes
  done
  nr=$(cut -d' ' -f1 "$dir/n" | median); np=$(cut -d' ' -f2 "$dir/n" | median)
  sr=$(cut -d' ' -f1 "$dir/s" | median); sp=$(cut -d' ' -f2 "$dir/s" | median)
  awk -v c="$c" -v nr="$nr" -v sr="$sr" -v np="$np" -v sp="$sp" -v e="$errors" 'BEGIN {
    printf "| %d | %d | %d | %.2f | %.2f ms | %.2f ms | %.2f | %s |\n", c, nr, sr, sr / nr, np, sp, sp / np, e }'
done
echo
echo "Medians of $rounds interleaved runs of ${seconds} s each, wrk -t2."
echo
"$build/bin/bench_server_connections" "$port" "$WOMPEL_API_TOKEN" fair 256 "$seconds"
"$build/bin/bench_server_connections" "$port" "$WOMPEL_API_TOKEN" hold 10000 | tail -n 1
echo "server: $(grep -c ' 200 ' "$dir/server.log") requests answered with 200, $(grep -vc ' 200 \|listening\|SIGTERM\|stopped\|capped' "$dir/server.log") other log lines"
