#!/usr/bin/env bash
# The long form of the two-instance load test: two wompelcar-server processes
# on one throwaway PostgreSQL cluster, 50 parallel clients for SECONDS
# (default 60), the database stopped for 1.5 s a third of the way in, every
# acknowledged write read back at the end. Prints the counts of acknowledged
# writes, 503 answers and writes after the restart.
#   bench/server_postgres_load.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
if ! out=$(cmake --build "$build" -j 8 --target test_server wompelcar-server 2>&1); then
  echo "$out"
  exit 1
fi
# The test starts its own cluster; this folder only tells it PostgreSQL is wanted.
marker=$(mktemp -d)
trap 'rm -rf "$marker"' EXIT
WOMPEL_TEST_POSTGRES=$marker WOMPEL_PG_LOAD_SECONDS=$seconds WOMPEL_ASSET_DIR=$PWD/assets \
  "$build/bin/test_server" --gtest_filter='PgProgram.TwoServersFiftyClientsAndADatabaseRestart'
