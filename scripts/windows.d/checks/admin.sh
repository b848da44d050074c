#!/usr/bin/env bash
# sinov-admin.exe in the Wine prefix's own profile: a name outside the ANSI code page stored as
# typed (UTF-8, from the wide command line), the password only as its hash, `show` naming the
# file, a server's URI stored (one holding a password refused), and --none clearing.
#
#   admin.sh SINOV-ADMIN.exe
. "$(dirname "$0")/lib.sh"
exe=$1 ok=1
conf="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/sinov/sinov.conf"
rm -f "$conf"
printf 'maxfiy parol\n' | wine "$exe" --user set "Oʻqituvchi" >/dev/null 2>&1 || { log "sinov-admin set failed"; ok=0; }
tr -d '\r' <"$conf" 2>/dev/null | grep -qx 'username=Oʻqituvchi' || { log "sinov-admin did not store the user name as typed"; ok=0; }
grep -q '^password=.*argon2id' "$conf" 2>/dev/null || { log "sinov-admin did not store the password's hash"; ok=0; }
! grep -q 'maxfiy' "$conf" 2>/dev/null || { log "sinov-admin stored the password itself"; ok=0; }
out=$(wine "$exe" show 2>&1 | tr -d '\r') || { log "sinov-admin show failed"; ok=0; }
grep -q '^in force: .*sinov\.conf (the per-user file)' <<<"$out" || { log "sinov-admin show: $out"; ok=0; }
wine "$exe" --user server 'postgresql://maktab/sinov?sslmode=verify-full' >/dev/null 2>&1 ||
  { log "sinov-admin server failed"; ok=0; }
tr -d '\r"' <"$conf" 2>/dev/null | grep -qxF 'server=postgresql://maktab/sinov?sslmode=verify-full' ||
  { log "sinov-admin did not store the server: $(cat "$conf")"; ok=0; }
if wine "$exe" --user server postgresql://ustoz:maxfiy@maktab/sinov >/dev/null 2>&1 ||
  grep -q maxfiy "$conf" 2>/dev/null; then
  log "sinov-admin stored a server setting that holds a password"
  ok=0
fi
wine "$exe" --user server --none >/dev/null 2>&1 || { log "sinov-admin server --none failed"; ok=0; }
! grep -q '^server=' "$conf" 2>/dev/null || { log "sinov-admin server --none left the server"; ok=0; }
rm -f "$conf"
((ok)) && log "sinov-admin.exe sets and shows the administrator"
