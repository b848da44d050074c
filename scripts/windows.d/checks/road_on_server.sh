#!/usr/bin/env bash
# The student's road through sinov.exe set to the test server, as a classroom computer is: the
# student signs in, answers and presses "Tekshir" on the screen, and the result is then read on
# the server itself, by Linux's psql.
#
#   road_on_server.sh SINOV.exe SINOV-DB.exe SINOV-ADMIN.exe
needs_server=1
. "$(dirname "$0")/lib.sh"
exe=$1 db=$2 admin=$3 ok=1
uri=$(make_server_database "$db" road --demo) || ok=0
if ((ok)) && wine "$admin" --user server "$uri" >/dev/null 2>&1; then
  run_road "$exe" "$db" 1366x768 "postgresql://sinov_test@localhost:$server_port/road?sslmode=verify-full" ||
    { log "sinov.exe on the server: the student's road failed"; ok=0; }
  rows=$(server_psql road "SELECT u.login, r.tema, r.degree FROM records r JOIN users u ON u.id = r.user_id") ||
    ok=0
  [ "$rows" = "ali|Matematika|1" ] || { log "the server's records after the road: ${rows:-none}"; ok=0; }
else
  log "sinov-admin.exe server $uri failed"
  ok=0
fi
wine "$admin" --user server --none >/dev/null 2>&1
((ok)) && log "sinov.exe on the server: a student's result is stored on the server"
