#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks.
#   scripts/pg-cluster.sh start DIR [--durable|--primary]
#                                                 initdb + start on a free port on 127.0.0.1;
#                                                 writes DIR/uri (postgresql://wompel@127.0.0.1:PORT/postgres)
#   scripts/pg-cluster.sh replica DIR PRIMARY_DIR a streaming replica of the cluster in PRIMARY_DIR
#                                                 (pg_basebackup -R), named "replica", on its own free port
#   scripts/pg-cluster.sh promote DIR             make a replica the primary (pg_ctl promote)
#   scripts/pg-cluster.sh restart DIR             stop (fast) and start again on the same port
#   scripts/pg-cluster.sh down DIR | up DIR        the two halves of restart, for a longer outage
#   scripts/pg-cluster.sh crash DIR               kill every process of the cluster (SIGKILL), keeping the data
#   scripts/pg-cluster.sh stop DIR                stop and delete the cluster
# Without initdb/pg_ctl it writes the reason to DIR/skipped and exits 0, so the
# tests that need the cluster skip with that message. The data folder lives in
# /tmp; as root the cluster runs as the user nobody, since PostgreSQL refuses root.
# Tests run with fsync off (a clean restart keeps everything; only a machine
# crash would lose data); --durable keeps PostgreSQL's defaults (benchmarks)
# with 1 GB of shared buffers.
# --primary commits synchronously and waits for the standby named "replica"
# (synchronous_standby_names = 'FIRST 1 (replica)'), as docs/server-operations.md
# advises when a failover must lose no acknowledged write.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|replica|promote|restart|down|up|crash|stop DIR ..." >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

find_bin() {
  local name=$1
  if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return; fi
  local found
  found=$(ls -d /usr/lib/postgresql/*/bin/"$name" 2>/dev/null | sort -V | tail -n 1 || true)
  [ -n "$found" ] && echo "$found"
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

pg_start() {
  local data=$1 port=$2
  as_owner "$PG_CTL" -D "$data" -l "$data/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$data" start >/dev/null
}

# Starts the cluster in $1 on a free port and writes DIR/port and DIR/uri.
start_on_free_port() {
  local data=$1 port
  for attempt in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    port_free "$port" || continue
    if pg_start "$data" "$port"; then
      echo "$port" >"$dir/port"
      echo "postgresql://wompel@127.0.0.1:$port/postgres" >"$dir/uri"
      echo "PostgreSQL cluster in $data on 127.0.0.1:$port"
      return 0
    fi
  done
  cat "$data/server.log" >&2 || true
  echo "could not start PostgreSQL" >&2
  return 1
}

new_data_dir() {
  local data
  data=$(mktemp -d /tmp/wompel-pg.XXXXXX)
  echo "$data" >"$dir/datadir"
  [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$data"
  chmod 700 "$data"
  echo "$data"
}

case "$cmd" in
  start)
    rm -f "$dir/uri" "$dir/skipped"
    INITDB=$(find_bin initdb || true)
    PG_CTL=$(find_bin pg_ctl || true)
    if [ -z "$INITDB" ] || [ -z "$PG_CTL" ]; then
      echo "PostgreSQL is not installed (no initdb/pg_ctl; apt-get install postgresql): PostgreSQL tests skipped" |
        tee "$dir/skipped"
      exit 0
    fi
    data=$(new_data_dir)
    as_owner "$INITDB" -D "$data" -U wompel --auth=trust -E UTF8 --no-locale -N >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    {
      echo "max_connections = 300"
      case "${3:-}" in
        --durable)
          # Room for a million players' tables and indexes, as a server sized for them would have.
          echo "shared_buffers = 1GB"
          ;;
        --primary)
          echo "shared_buffers = 64MB"
          echo "fsync = off"
          echo "full_page_writes = off"
          echo "synchronous_commit = on"
          echo "synchronous_standby_names = 'FIRST 1 (replica)'"
          ;;
        *)
          echo "shared_buffers = 64MB"
          echo "fsync = off"
          echo "synchronous_commit = off"
          echo "full_page_writes = off"
          ;;
      esac
    } | as_owner tee -a "$data/postgresql.conf" >/dev/null
    start_on_free_port "$data"
    ;;
  replica)
    primary=${3:-}
    [ -n "$primary" ] && [ -f "$primary/port" ] || { echo "usage: $0 replica DIR PRIMARY_DIR (a running cluster)" >&2; exit 2; }
    PG_CTL=$(find_bin pg_ctl)
    BASEBACKUP=$(find_bin pg_basebackup)
    primary_port=$(cat "$primary/port")
    data=$(new_data_dir)
    as_owner "$BASEBACKUP" -h 127.0.0.1 -p "$primary_port" -U wompel -D "$data" -R -X stream -c fast \
      >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
    {
      # The name the primary's synchronous_standby_names waits for.
      echo "primary_conninfo = 'host=127.0.0.1 port=$primary_port user=wompel application_name=replica'"
      # Promoted, it is alone: a synchronous standby list would hold every commit.
      echo "synchronous_standby_names = ''"
    } | as_owner tee -a "$data/postgresql.auto.conf" >/dev/null
    start_on_free_port "$data"
    ;;
  promote)
    PG_CTL=$(find_bin pg_ctl)
    as_owner "$PG_CTL" -D "$(cat "$dir/datadir")" -w -t 30 promote >/dev/null
    ;;
  crash)
    # SIGKILL to the postmaster and each of its processes at once, by their
    # ids: nothing is flushed or sent to a replica on the way out.
    data=$(cat "$dir/datadir")
    pid=$(head -n 1 "$data/postmaster.pid")
    kill -KILL "$pid" $(cat /proc/"$pid"/task/*/children 2>/dev/null) 2>/dev/null || true
    for attempt in $(seq 1 100); do
      [ -d "/proc/$pid" ] || break
      sleep 0.05
    done
    ;;
  restart | down | up)
    PG_CTL=$(find_bin pg_ctl)
    data=$(cat "$dir/datadir")
    [ "$cmd" = up ] || as_owner "$PG_CTL" -D "$data" -m fast -w stop >/dev/null
    [ "$cmd" = down ] || pg_start "$data" "$(cat "$dir/port")"
    ;;
  stop)
    [ -f "$dir/datadir" ] || exit 0
    PG_CTL=$(find_bin pg_ctl || true)
    data=$(cat "$dir/datadir")
    [ -n "$PG_CTL" ] && [ -f "$data/postmaster.pid" ] && as_owner "$PG_CTL" -D "$data" -m immediate -w stop >/dev/null || true
    rm -rf "$data"
    rm -f "$dir/datadir" "$dir/uri" "$dir/port"
    ;;
  *)
    echo "usage: $0 start|replica|promote|restart|down|up|crash|stop DIR [--durable|--primary|PRIMARY_DIR]" >&2
    exit 2
    ;;
esac
