#!/usr/bin/env bash
# A student's road through sinov.exe (signed in, a topic chosen, answered and checked by a click
# where "Tekshir" is) on 1366 × 768 and 1024 × 768 screens, on a demo database the Linux
# sinov-db makes.
#
#   road.sh SINOV.exe
. "$(dirname "$0")/lib.sh"
exe=$1 ok=1
sinov_db=$linux_build/tools/sinov-db
[ -x "$sinov_db" ] || { log "no Linux sinov-db: the student's road is not checked"; exit 1; }
for size in 1366x768 1024x768; do
  if run_road "$exe" "$sinov_db" "$size"; then
    log "sinov.exe: the student's road works on a $size screen"
  else
    log "sinov.exe: the student's road failed on a $size screen"
    ok=0
  fi
done
((ok))
