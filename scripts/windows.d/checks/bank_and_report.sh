#!/usr/bin/env bash
# sinov-db.exe's question bank and report against the Linux build, in a folder whose name has a
# space and a letter outside every ANSI code page: a question workbook the Linux build wrote is
# imported into a new topic (the Linux build exports the same questions from it), then the
# workbook of a class's report, written on Windows, reads back cell for cell (values, types,
# frozen rows, filters) as the Linux build's, with openpyxl.
#
#   bank_and_report.sh SINOV-DB.exe
. "$(dirname "$0")/lib.sh"
exe=$1 ok=1 tmp=$work
linux_db=$linux_build/tools/sinov-db
[ -x "$linux_db" ] || { log "no Linux sinov-db in $linux_build: the question bank and report are not compared"; exit 1; }
dir="$tmp/Oʻqituvchi fayllari" topic="Yangi mavzu ўқ"
mkdir -p "$dir"
"$linux_db" create "$dir/sinf.mdb" --demo
"$linux_db" questions export "$dir/sinf.mdb" Matematika -o "$dir/savollar.xlsx" 2>/dev/null
if ! wine "$exe" questions import "$dir/sinf.mdb" "$topic" "$dir/savollar.xlsx" >"$tmp/out" 2>&1; then
  log "sinov-db.exe questions import failed: $(tr -d '\r' <"$tmp/out")"
  ok=0
elif ! cmp -s <("$linux_db" questions export "$dir/sinf.mdb" Matematika --format csv 2>/dev/null) \
  <("$linux_db" questions export "$dir/sinf.mdb" "$topic" --format csv 2>/dev/null); then
  log "the questions sinov-db.exe imported differ from the workbook's"
  ok=0
fi
# A class: students, attempts with their answers over the topic's questions, one undated result.
"$linux_db" export "$dir/sinf.mdb" Mytable >"$tmp/questions.csv"
/usr/bin/python3 "$checks/class_tables.py" "$tmp" "$topic"
for t in users sinov_attempts sinov_answers records; do
  "$linux_db" import "$dir/sinf.mdb" "$t" "$tmp/$t.csv" 2>/dev/null || { log "could not add the class's $t"; ok=0; }
done
windows_book="$dir/hisobot ўқ.xlsx"
if ! wine "$exe" report "$dir/sinf.mdb" --xlsx "$windows_book" >"$tmp/out" 2>&1; then
  log "sinov-db.exe report failed: $(tr -d '\r' <"$tmp/out")"
  ok=0
fi
"$linux_db" report "$dir/sinf.mdb" --xlsx "$tmp/linux.xlsx"
if [ -f "$windows_book" ] && ! /usr/bin/python3 "$checks/workbook_cells.py" "$windows_book" >"$tmp/windows.cells" 2>&1; then
  log "openpyxl could not read sinov-db.exe's report: $(cat "$tmp/windows.cells")"
  ok=0
elif [ -f "$windows_book" ]; then
  /usr/bin/python3 "$checks/workbook_cells.py" "$tmp/linux.xlsx" >"$tmp/linux.cells"
  if ! grep -q '^[A-Z]*[0-9]* datetime ' "$tmp/linux.cells" || ! cmp -s "$tmp/linux.cells" "$tmp/windows.cells"; then
    log "sinov-db.exe's report workbook differs from the Linux build's:"
    diff "$tmp/linux.cells" "$tmp/windows.cells" | head -n 20 >&2 || true
    ok=0
  fi
fi
((ok)) && log "sinov-db.exe imports the Linux build's question workbook and writes the same report workbook"
