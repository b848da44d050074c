#!/usr/bin/env bash
# sinov.exe shows its sign-in window on the demo database, and without database.mdb the error
# box, closing which ends it with exit code 0.
#
#   program.sh SINOV.exe SINOV-DB.exe
. "$(dirname "$0")/lib.sh"
exe=$1 db=$2 ok=1
mkdir "$work/demo"
wine "$db" create "$work/demo/database.mdb" --demo >/dev/null 2>&1 || { log "sinov-db.exe create failed"; ok=0; }
if check_program "$exe" "$work/demo" signin; then
  log "sinov.exe shows its sign-in window on the demo database"
else
  log "sinov.exe did not show its sign-in window"
  ok=0
fi
rm -f "$work/demo/database.mdb"
if check_program "$exe" "$work/demo" error; then
  log "sinov.exe without database.mdb shows the error box and exits 0"
else
  log "sinov.exe without database.mdb: no error box, or a wrong exit code"
  ok=0
fi
((ok))
