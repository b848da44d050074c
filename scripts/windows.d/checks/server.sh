#!/usr/bin/env bash
# The Wine checks' private PostgreSQL server (ctest's pg_server_up and pg_server_down), one per
# run, started by the Linux build's pg_test_server: Wine has no Unix sockets, so it listens on
# 127.0.0.1, TLS only, every login by password. The run's Wine user gets libpq's own Windows
# files: the superuser's password in %APPDATA%\postgresql\pgpass.conf, the authority in
# root.crt. The test programs find the server in SINOV_TEST_SERVER (in-wine.sh sets it).
#
#   server.sh up|down
set -uo pipefail
. "$(dirname "$0")/env.sh"
state=${SINOV_WINE_STATE:?names the run folder (ctest sets it)}
dir=$state/server

down() {
  local pid
  if pid=$(cat "$dir/pid" 2>/dev/null) && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = pg_test_server ]; then
    kill -TERM "$pid"
    # It stops its cluster and removes its folder before it exits (a zombie has done so).
    while [ -e "/proc/$pid" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null; do
      sleep 0.1
    done
  fi
  rm -rf "$dir" "$state/server.env"
}

up() {
  local exe=$linux_build/tests/pg_test_server
  [ -x "$exe" ] || { log "no $exe (the Linux build): the server is not tested"; exit 1; }
  load_state
  down
  mkdir -p "$dir"
  "$exe" "$dir/run" >"$dir/server.log" 2>&1 </dev/null &
  local pid=$! i
  echo "$pid" >"$dir/pid"
  for ((i = 0; i < 600; i++)); do
    [ -e "$dir/run/ready" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "$dir/run/ready" ]; then
    log "the test server did not start: $(cat "$dir/server.log")"
    exit 1
  fi
  local port password down_port pg_appdata
  port=$(sed -n 's/^port=//p' "$dir/run/server.env")
  password=$(sed -n 's/^password=//p' "$dir/run/server.env")
  down_port=$(sed -n 's/^down_port=//p' "$dir/run/server.env")
  pg_appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/postgresql"
  mkdir -p "$pg_appdata"
  printf 'localhost:%s:*:sinov_test:%s\r\n' "$port" "$password" >"$pg_appdata/pgpass.conf"
  cp "$dir/run/ca.crt" "$pg_appdata/root.crt"
  {
    printf 'server_port=%q server_password=%q server_down_port=%q\n' "$port" "$password" "$down_port"
    printf 'server_ca=%q pg_appdata=%q\n' "$dir/run/ca.crt" "$pg_appdata"
    printf 'export SINOV_TEST_SERVER=%q\n' "host=localhost port=$port sslmode=verify-full"
    printf 'export SINOV_TEST_SERVER_DOWN=%q\n' "host=localhost port=$down_port sslmode=verify-full"
  } >"$state/server.env"
  log "the test server listens on 127.0.0.1:$port (TLS)"
}

case ${1:-} in
  up) up ;;
  down) down ;;
  *) echo "usage: server.sh up|down" >&2; exit 2 ;;
esac
