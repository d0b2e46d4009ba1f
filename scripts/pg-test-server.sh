#!/usr/bin/env bash
# A private PostgreSQL server for the tests: its own cluster in a temporary
# folder owned by the postgres user, listening only on 127.0.0.1 at a free
# port (its socket in that folder), with a login role "lookwise" whose
# password lives only in a libpq password file.
#
#   pg-test-server.sh start        prints a libpq connection string:
#     host=127.0.0.1 port=N dbname=lookwise_test user=lookwise passfile=DIR/pgpass
#   pg-test-server.sh stop CONNINFO   stops that server and removes its folder
#
# The server refuses to run as root, so it runs as "postgres" (runuser).
set -euo pipefail

PG_BIN="${LW_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}"
ROLE=lookwise
DB=lookwise_test

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start() {
  [ -x "$PG_BIN/initdb" ] || { echo "pg-test-server: no PostgreSQL server binaries in '$PG_BIN'" >&2; exit 1; }
  local dir
  dir=$(mktemp -d /tmp/lw-pg.XXXXXX)
  chmod 0755 "$dir"
  mkdir "$dir/data"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir" "$dir/data"
  as_postgres "$PG_BIN/initdb" -D "$dir/data" -U postgres -A trust -N -E UTF8 --locale=C.UTF-8 \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
  # Only the superuser over the folder's socket, and the test role with its
  # password over loopback.
  cat >"$dir/data/pg_hba.conf" <<HBA
local all postgres trust
host  all $ROLE 127.0.0.1/32 scram-sha-256
HBA
  local port="" tries=0
  while [ $tries -lt 20 ]; do
    tries=$((tries + 1))
    port=$((20000 + RANDOM % 40000))
    if as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir -c fsync=off \
            -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
        start >/dev/null 2>&1; then
      break
    fi
    port=""
  done
  if [ -z "$port" ]; then
    echo "pg-test-server: the server did not start; see $dir/server.log" >&2
    tail -20 "$dir/server.log" >&2 || true
    exit 1
  fi
  local password
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
  # The password goes through standard input, never on a command line.
  as_postgres "$PG_BIN/psql" -q -h "$dir" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 >/dev/null <<SQL
CREATE ROLE $ROLE LOGIN CREATEDB PASSWORD '$password';
CREATE DATABASE $DB OWNER $ROLE;
SQL
  umask 077
  printf '127.0.0.1:%s:*:%s:%s\n' "$port" "$ROLE" "$password" >"$dir/pgpass"
  echo "host=127.0.0.1 port=$port dbname=$DB user=$ROLE passfile=$dir/pgpass"
}

stop() {
  local info="$1" pass dir
  pass=$(printf '%s\n' "$info" | tr ' ' '\n' | sed -n 's/^passfile=//p')
  dir=$(dirname "$pass")
  case "$dir" in /tmp/lw-pg.*) ;; *) echo "pg-test-server: not a test server: $info" >&2; exit 1 ;; esac
  if [ -d "$dir/data" ]; then
    as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:?conninfo}" ;;
  *) echo "usage: $0 start | stop CONNINFO" >&2; exit 2 ;;
esac
