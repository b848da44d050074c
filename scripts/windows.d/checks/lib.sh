# Sourced by each Wine check (set needs_server=1 before, for one that needs the test server):
# the run's state, a scratch folder of the check's own ($work), and the steps several checks
# take. Under ctest the fixtures have set the run up; a check started by hand, without
# SINOV_WINE_STATE, sets up a run of its own and takes it down afterwards.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"

work=$(mktemp -d)
own_state=""
finish() {
  rm -rf "$work"
  if [ -n "$own_state" ]; then
    bash "$checks/server.sh" down
    bash "$checks/wine.sh" down
  fi
}
trap finish EXIT
if [ -z "${SINOV_WINE_STATE:-}" ]; then
  SINOV_WINE_STATE=$(mktemp -d)
  export SINOV_WINE_STATE
  own_state=1
  bash "$checks/wine.sh" up || exit 1
  if [ -n "${needs_server:-}" ]; then bash "$checks/server.sh" up || exit 1; fi
fi
load_state
if [ -n "${needs_server:-}" ] && [ -z "${server_port:-}" ]; then
  log "no test server in $state"
  exit 1
fi

# True once a window titled `title` is mapped on the display.
window_shown() {  # title, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"$1\"" && return 0
    sleep 0.1
  done
  return 1
}

# sinov.exe in `folder`: the sign-in window on a database, the error box without one.
check_program() {  # sinov.exe, folder, expect (signin|error)
  local exe=$1 folder=$2 expect=$3
  (cd "$folder" && wine "$exe" >/dev/null 2>&1) &
  local pid=$! ok=1
  if [ "$expect" = signin ]; then
    window_shown Authorization 120 || ok=0
    wine taskkill /im sinov.exe /f >/dev/null 2>&1 || true
    wait "$pid" || true
  else
    # The error box (titled "Error"); closing it ends the program, with exit code 0.
    window_shown Error 120 || ok=0
    xdotool search --name '^Error$' key --window %@ Return >/dev/null 2>&1 || true
    sleep 2
    kill -0 "$pid" 2>/dev/null && wine taskkill /im sinov.exe /f >/dev/null 2>&1
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || { log "sinov.exe without a database exited $rc"; ok=0; }
  fi
  ((ok))
}

# A student's road through sinov.exe on a classroom screen (tests/forms/screen/student_road,
# the same clicks as the Linux screen tests): signed in, a topic chosen, answered and checked by
# a click where "Tekshir" is. Each screen is an X server of its own, so the prefix's Wine
# processes are ended before and after, and started again on the run's display.
run_road() {  # sinov.exe, sinov-db (a Linux program, or a .exe run by Wine), size, [database]
  local exe=$1 db=$2 size=$3 tmp rc=0
  tmp=$(mktemp -d -p "$work")
  printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$exe" >"$tmp/sinov"
  if [[ $db == *.exe ]]; then
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$db" >"$tmp/sinov-db"
    db=$tmp/sinov-db
  fi
  chmod +x "$tmp"/*
  wine_stop
  (cd "$tmp" && "$root/tests/forms/screen/on_xvfb" "$size" "$root/tests/forms/screen/student_road" \
    "$tmp/sinov" "$db" ${4:+"$4"}) || rc=1
  wine_stop
  wine_start
  rm -rf "$tmp"
  return $rc
}

# psql from Linux on the test server as its superuser, over TLS like the Windows programs.
server_psql() {  # database, sql
  PGPASSWORD=$server_password psql -X -q -A -t -v ON_ERROR_STOP=1 \
    "host=localhost port=$server_port sslmode=verify-full sslrootcert=$server_ca user=sinov_test dbname=$1" \
    -c "$2"
}

# A database on the test server as `sinov-db.exe create` makes it, the student role's password
# added to pgpass.conf as a classroom computer has it; prints its URI for the student role.
make_server_database() {  # sinov-db.exe, name, [--demo]
  local exe=$1 name=$2
  server_psql postgres "CREATE DATABASE $name" || return 1
  if ! grep -q ':sinov_student:' "$pg_appdata/pgpass.conf"; then
    printf 'localhost:%s:*:sinov_student:talaba-%s\r\n' "$server_port" "$server_password" >>"$pg_appdata/pgpass.conf"
  fi
  printf 'talaba-%s\nustoz-%s\n' "$server_password" "$server_password" |
    wine "$exe" create "postgresql://sinov_test@localhost:$server_port/$name?sslmode=verify-full" ${3:-} \
      >/dev/null 2>"$work/create.err" || { log "sinov-db.exe create on the server: $(cat "$work/create.err")"; return 1; }
  echo "postgresql://sinov_student@localhost:$server_port/$name?sslmode=verify-full"
}
