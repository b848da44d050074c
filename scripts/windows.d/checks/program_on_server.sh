#!/usr/bin/env bash
# sinov.exe with the [database] server setting (sinov-admin.exe server, as a school sets it):
# the sign-in window on the test server, the error box on a server that is down.
#
#   program_on_server.sh SINOV.exe SINOV-DB.exe SINOV-ADMIN.exe
needs_server=1
. "$(dirname "$0")/lib.sh"
exe=$1 db=$2 admin=$3 ok=1
mkdir "$work/folder"
uri=$(make_server_database "$db" classroom --demo) || ok=0
if ((ok)) && wine "$admin" --user server "$uri" >/dev/null 2>&1; then
  check_program "$exe" "$work/folder" signin || { log "sinov.exe on the server: no sign-in window"; ok=0; }
  wine "$admin" --user server \
    "postgresql://sinov_student@localhost:$server_down_port/classroom?sslmode=verify-full" >/dev/null 2>&1
  check_program "$exe" "$work/folder" error || { log "sinov.exe on a server that is down: no error box"; ok=0; }
else
  log "sinov-admin.exe server $uri failed"
  ok=0
fi
wine "$admin" --user server --none >/dev/null 2>&1
((ok)) && log "sinov.exe shows its sign-in window on the server, the error box on one that is down"
