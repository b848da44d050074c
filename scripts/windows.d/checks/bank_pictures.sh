#!/usr/bin/env bash
# sinov-db.exe's import of a Moodle XML file with pictures (a PNG and a JPEG as files beside the
# text, a GIF and a PNG as data: URIs, two of them large enough to be scaled down) keeps the
# same pictures as the Linux build's, byte for byte, as mdbtools reads both files; in a folder
# whose name has a letter outside every ANSI code page.
#
#   bank_pictures.sh SINOV-DB.exe
. "$(dirname "$0")/lib.sh"
exe=$1 tmp=$work
linux_db=$linux_build/tools/sinov-db
[ -x "$linux_db" ] || { log "no Linux sinov-db in $linux_build: the pictures are not compared"; exit 1; }
dir="$tmp/Rasmli savollar ўқ" topic="Rasmlar ўқ"
mkdir -p "$dir"
/usr/bin/python3 "$checks/moodle_pictures.py" make "$dir" || { log "Pillow could not make the question file"; exit 1; }
"$linux_db" create "$dir/linux.mdb"
"$linux_db" questions import "$dir/linux.mdb" "$topic" "$dir/rasmlar.xml" 2>/dev/null ||
  { log "the Linux sinov-db could not import the question file"; exit 1; }
if ! wine "$exe" create "$dir/windows.mdb" >"$tmp/out" 2>&1 ||
  ! wine "$exe" questions import "$dir/windows.mdb" "$topic" "$dir/rasmlar.xml" >"$tmp/out" 2>&1; then
  log "sinov-db.exe could not import the question file: $(tr -d '\r' <"$tmp/out")"
  exit 1
fi
if ! /usr/bin/python3 "$checks/moodle_pictures.py" compare "$dir/linux.mdb" "$dir/windows.mdb" >"$tmp/differ"; then
  log "the pictures sinov-db.exe stored are not the Linux build's:"
  sed 's/^/  /' "$tmp/differ" >&2
  exit 1
fi
log "sinov-db.exe stores a Moodle file's pictures byte for byte as the Linux build does"
