#!/usr/bin/env bash
# SQLite against PostgreSQL, and two server instances against one, on a
# throwaway PostgreSQL cluster with its durable defaults (fsync on).
#   bench/server_postgres.sh [BUILD_DIR] [--connections N] [--server-threads N] [PLAYERS ...]
#   e.g. bench/server_postgres.sh build-bench 100000 1000000
# --connections: the closed-loop clients of the saturated runs (default 32).
# --server-threads: worker threads per server instance (default 2).
# BUILD_DIR (default build-bench) is configured with -DWOMPEL_BENCH=ON if needed.
# Everything runs on 127.0.0.1; the cluster is deleted at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWOMPEL_BENCH=ON >/dev/null
fi
if ! out=$(cmake --build "$build" -j 8 --target bench_server_postgres wompelcar-server 2>&1); then
  echo "$out"
  exit 1
fi
cluster=$(mktemp -d)
trap 'scripts/pg-cluster.sh stop "$cluster" >/dev/null; rm -rf "$cluster"' EXIT
scripts/pg-cluster.sh start "$cluster" --durable
[ -f "$cluster/uri" ] || { cat "$cluster/skipped"; exit 1; }
"$build/bin/bench_server_postgres" "$(cat "$cluster/uri")" "$@"
