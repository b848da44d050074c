#!/usr/bin/env bash
# sinov-db.exe export, byte for byte the Linux build's (its output and its messages), every
# table of every fixture. Exits 77 (skipped) when the fixtures folder is absent.
#
#   exports.sh SINOV-DB.exe       (fixtures: $SINOV_FIXTURES, or ../shared/fixtures)
. "$(dirname "$0")/lib.sh"
exe=$1
fixtures=${SINOV_FIXTURES:-$root/../shared/fixtures} linux_db="$linux_build/tools/sinov-db"
[ -x "$linux_db" ] || { log "no Linux sinov-db in $linux_build: the exports are not compared"; exit 1; }
[ -d "$fixtures" ] || { log "fixtures folder $fixtures not found: the exports are not compared"; exit 77; }
compared=0 differ=0
for f in "$fixtures"/*.mdb; do
  "$linux_db" tables "$f" >"$work/tables" 2>/dev/null || continue
  while IFS= read -r t; do
    "$linux_db" export "$f" "$t" >"$work/linux" 2>"$work/linux.err" || true
    wine "$exe" export "$f" "$t" >"$work/windows" 2>"$work/windows.err" </dev/null || true
    compared=$((compared + 1))
    if ! cmp -s "$work/linux" "$work/windows" ||
      ! cmp -s <(tr -d '\r' <"$work/linux.err") <(tr -d '\r' <"$work/windows.err"); then
      log "export differs: $(basename "$f") $t"
      differ=$((differ + 1))
    fi
  done <"$work/tables"
done
log "exports compared: $compared tables, $differ differ"
((differ == 0))
