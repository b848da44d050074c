#!/usr/bin/env bash
# The installer (scripts/windows installer makes it) installed silently under Wine, the
# installed sinov.exe started on the demo database it made; installed again with /SERVER, as a
# classroom computer on the school's server, and started there; uninstalled, leaving the
# database; and refused with a server setting that holds a password. Exits 77 (skipped) when
# the installer has not been made.
#
#   installer.sh SINOV-SETUP.exe
needs_server=1
. "$(dirname "$0")/lib.sh"
out=$1 status=0
[ -f "$out" ] || { log "no $out: scripts/windows installer makes it"; exit 77; }
c="$WINEPREFIX/drive_c"
rc=0
wine "$out" /S || rc=$?
((rc == 0)) || { log "the silent install failed (exit code $rc)"; exit 1; }
installed="$c/Program Files/sinov" data="$c/users/Public/Documents/sinov"
for f in "$installed/sinov.exe" "$installed/sinov-db.exe" "$installed/sinov-admin.exe" \
  "$installed/uninstall.exe" "$data/database.mdb" \
  "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/sinov/sinov.lnk"; do
  [ -e "$f" ] || { log "not installed: $f"; status=1; }
done
if [ -e "$data/database.mdb" ] && check_program "$installed/sinov.exe" "$data" signin; then
  log "the installed sinov.exe shows its sign-in window on the demo database"
else
  log "the installed sinov.exe did not show its sign-in window"
  status=1
fi
# A classroom computer on the school's server: the same installer run again with /SERVER.
conf="$c/ProgramData/sinov/sinov.conf"
if uri=$(make_server_database "$installed/sinov-db.exe" installed --demo) &&
  wine "$out" /S "/SERVER=$uri"; then
  tr -d '\r"' <"$conf" | grep -qxF "server=$uri" ||
    { log "the installer did not store the server in $conf: $(cat "$conf")"; status=1; }
  mkdir "$work/empty"
  if check_program "$installed/sinov.exe" "$work/empty" signin; then
    log "the sinov.exe installed with /SERVER shows its sign-in window on the server"
  else
    log "the sinov.exe installed with /SERVER did not show its sign-in window"
    status=1
  fi
else
  log "the install with /SERVER=$uri failed"
  status=1
fi
wine "$installed/sinov-admin.exe" server --none >/dev/null 2>&1 || true
wine "$installed/uninstall.exe" /S || true
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 100); do [ -e "$installed/sinov.exe" ] || break; sleep 0.2; done
[ ! -e "$installed/sinov.exe" ] || { log "the uninstaller left sinov.exe"; status=1; }
[ -e "$data/database.mdb" ] || { log "the uninstaller removed the database"; status=1; }
# A server setting sinov-admin refuses (a password in it) stops the installer, which leaves
# nothing behind and says so in its exit code.
rc=0
wine "$out" /S "/SERVER=postgresql://ustoz:maxfiy@maktab/sinov" >/dev/null 2>&1 || rc=$?
if ((rc == 0)) || [ -e "$installed/sinov.exe" ] || grep -q maxfiy "$conf"; then
  log "the installer took a server setting with a password in it (exit code $rc)"
  status=1
fi
exit $status
