# Sourced by bench/run: the engine's writes and reads and what sinov-db makes of them.

# Appends to `records` of a new `sinov-db create` file, timed as whole processes (start-up,
# open, writes, commit): single-row writes each committed, durable (the engine's default,
# waiting for the disk on every commit; $durable_rows rows) and not (100,000 rows); and the
# 100,000 rows in one write, into the plain tables and into those of `create --indexed`,
# where every row also goes into the text index on records.tema.
bench_jet_write() {
  local i db
  local -a durable=() nosync=() bulk=() indexed=()
  for ((i = 1; i <= runs; i++)); do
    log "write run $i/$runs"
    if wanted jet.append_single; then
      db=$(fresh_db single.mdb)
      durable+=("$(rate "$durable_rows" "$(elapsed_us "$jet_bench" single "$db" "$durable_rows")")")
    fi
    if wanted jet.append_single_nosync; then
      db=$(fresh_db nosync.mdb)
      nosync+=("$(rate 100000 "$(elapsed_us "$jet_bench" single "$db" 100000 --nosync)")")
    fi
    if wanted jet.bulk_100k; then
      db=$(fresh_db bulk.mdb)
      bulk+=("$(elapsed_us "$jet_bench" bulk "$db" 100000)")
    fi
    if wanted jet.bulk_100k_text_index; then
      db=$(fresh_db indexed.mdb --indexed)
      indexed+=("$(elapsed_us "$jet_bench" bulk "$db" 100000)")
    fi
  done
  if ((${#durable[@]})); then figure jet.append_single "$(median "${durable[@]}")" rows/s; fi
  if ((${#nosync[@]})); then figure jet.append_single_nosync "$(median "${nosync[@]}")" rows/s; fi
  if ((${#bulk[@]})); then figure jet.bulk_100k "$(us_to_ms "$(median "${bulk[@]}")")" ms; fi
  if ((${#indexed[@]})); then
    figure jet.bulk_100k_text_index "$(us_to_ms "$(median "${indexed[@]}")")" ms
  fi
}

# Single-row appends to `records`, each its own write with its journal: durable (the
# default; $durable_rows rows) on the scratch folder's file system and again on a tmpfs,
# where fsync costs nothing, so the gap between the two is the time spent waiting for the
# disk; and with fsync off (100,000 rows).
bench_jet_durable() {
  local i db
  local -a durable=() tmpfs=() nosync=()
  log "durable: scratch folder on $(stat -f -c %T "$scratch")"
  if wanted jet.append_durable_tmpfs; then
    if [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs && -w /dev/shm ]]; then
      tmpfs_scratch=$(mktemp -d /dev/shm/sinov-bench.XXXXXX)
    else
      log "durable: no writable tmpfs at /dev/shm; jet.append_durable_tmpfs left out"
    fi
  fi
  for ((i = 1; i <= runs; i++)); do
    log "durable run $i/$runs"
    if wanted jet.append_durable; then
      db=$(fresh_db durable.mdb)
      durable+=("$(rate "$durable_rows" "$(elapsed_us "$jet_bench" single "$db" "$durable_rows")")")
    fi
    if [[ -n $tmpfs_scratch ]]; then
      db=$tmpfs_scratch/durable.mdb
      rm -f "$db"
      "$sinov_db" create "$db"
      tmpfs+=("$(rate "$durable_rows" "$(elapsed_us "$jet_bench" single "$db" "$durable_rows")")")
    fi
    if wanted jet.append_nosync; then
      db=$(fresh_db nosync.mdb)
      nosync+=("$(rate 100000 "$(elapsed_us "$jet_bench" single "$db" 100000 --nosync)")")
    fi
  done
  if ((${#durable[@]})); then figure jet.append_durable "$(median "${durable[@]}")" rows/s; fi
  if ((${#tmpfs[@]})); then figure jet.append_durable_tmpfs "$(median "${tmpfs[@]}")" rows/s; fi
  if ((${#nosync[@]})); then figure jet.append_nosync "$(median "${nosync[@]}")" rows/s; fi
}

# sinov-db export against mdb-export on the 100,000-row records table (written in one
# bulk write), both to /dev/null with the file in the page cache, runs alternating.
bench_export_records() {
  local mdbtools=1
  if ! command -v mdb-export >/dev/null; then
    mdbtools=0
    log "export_records: mdb-export not found; the mdbtools figures are left out"
  fi
  local db i s m
  local -a sinov=() mdb=()
  db=$(fresh_db records.mdb)
  "$jet_bench" bulk "$db" 100000
  "$sinov_db" export "$db" records >/dev/null # warm the page cache and both programs
  if ((mdbtools)); then mdb-export "$db" records >/dev/null; fi
  for ((i = 1; i <= runs; i++)); do
    log "export_records run $i/$runs"
    sinov+=("$(elapsed_us "$sinov_db" export "$db" records)")
    if ((mdbtools)); then mdb+=("$(elapsed_us mdb-export "$db" records)"); fi
  done
  s=$(median "${sinov[@]}")
  if ((mdbtools)); then
    m=$(median "${mdb[@]}")
    figure jet.export_vs_mdbtools "$(ratio "$m" "$s")" x
  fi
  figure jet.export_records_sinov "$(us_to_ms "$s")" ms
  if ((mdbtools)); then figure jet.export_records_mdbtools "$(us_to_ms "$m")" ms; fi
}

# The Windows sinov-db (scripts/windows, run under Wine) against the Linux one exporting the
# 100,000-row records table: how many times the Linux time the Windows file path takes.
# Wine's start-up is in it, so read it as an upper bound. Left out without a Windows build.
bench_win() {
  local win_db=${SINOV_WINDOWS_BUILD:-build-windows}/tools/sinov-db.exe
  [[ -f $win_db ]] && command -v wine >/dev/null || return 0
  export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/sinov/wine} WINEDEBUG=-all
  local db i
  local -a lin=() win=()
  db=$(fresh_db win_records.mdb)
  "$jet_bench" bulk "$db" 100000
  "$sinov_db" export "$db" records >/dev/null # warm the page cache, Wine's server and both
  wine "$win_db" export "$db" records >/dev/null
  for ((i = 1; i <= runs; i++)); do
    log "win run $i/$runs"
    lin+=("$(elapsed_us "$sinov_db" export "$db" records)")
    win+=("$(elapsed_us wine "$win_db" export "$db" records)")
  done
  figure win.export_vs_linux "$(ratio "$(median "${win[@]}")" "$(median "${lin[@]}")")" x
}

# sinov-db export against mdbtools' mdb-export on the largest fixture tables, both
# writing to /dev/null with the file already in the page cache. The ratio is over the
# two tables together; runs of the two programs alternate so drift hits both alike.
bench_export() {
  local db=$fixtures/jackcess_generated_multipage.mdb
  if [[ ! -f $db ]]; then
    log "export: $db not found (set SINOV_FIXTURES); skipped"
    return
  fi
  local mdbtools=1
  if ! command -v mdb-export >/dev/null; then
    mdbtools=0
    log "export: mdb-export not found; the mdbtools figures are left out"
  fi
  local tables=(Items Answers) table i t sum_sinov sum_mdb
  local -A sinov_us=() mdb_us=()
  local -a total_sinov=() total_mdb=()

  if wanted jet.export_fixtures_vs_mdbtools jet.export_items_ jet.export_answers_; then
    for table in "${tables[@]}"; do # warm the page cache and both programs
      "$sinov_db" export "$db" "$table" >/dev/null
      if ((mdbtools)); then mdb-export "$db" "$table" >/dev/null; fi
    done
    for ((i = 1; i <= runs; i++)); do
      log "export run $i/$runs"
      sum_sinov=0 sum_mdb=0
      for table in "${tables[@]}"; do
        t=$(elapsed_us "$sinov_db" export "$db" "$table")
        sinov_us[$table]+=" $t" sum_sinov=$((sum_sinov + t))
        if ((mdbtools)); then
          t=$(elapsed_us mdb-export "$db" "$table")
          mdb_us[$table]+=" $t" sum_mdb=$((sum_mdb + t))
        fi
      done
      total_sinov+=("$sum_sinov") total_mdb+=("$sum_mdb")
    done
    if ((mdbtools)); then
      figure jet.export_fixtures_vs_mdbtools \
        "$(awk -v a="$(median "${total_mdb[@]}")" -v b="$(median "${total_sinov[@]}")" 'BEGIN { printf "%.2f\n", a / b }')" x
    fi
    for table in "${tables[@]}"; do
      # shellcheck disable=SC2086 # the lists are space-separated numbers
      figure "jet.export_${table,,}_sinov" "$(us_to_ms "$(median ${sinov_us[$table]})")" ms
      if ((mdbtools)); then
        # shellcheck disable=SC2086
        figure "jet.export_${table,,}_mdbtools" "$(us_to_ms "$(median ${mdb_us[$table]})")" ms
      fi
    done
  fi

  if wanted jet.export_peak_rss; then
    local -a rss=()
    for ((i = 1; i <= runs; i++)); do rss+=("$(peak_rss_kb "$sinov_db" export "$db" Items)"); done
    figure jet.export_peak_rss "$(median "${rss[@]}")" kB
  fi
}

# sinov-db report on a file of 100,000 attempts and 3,000,000 answers (report_bench makes it):
# the page, its peak memory, and the workbook.
bench_report() {
  local db=$scratch/report.mdb i
  local -a html=() rss=() xlsx=()
  log "report: making $db"
  "$build/bench/report_bench" "$db"
  "$sinov_db" report "$db" --html "$scratch/r.html" # warm the page cache and the program
  for ((i = 1; i <= runs; i++)); do
    log "report run $i/$runs"
    if wanted report.html_100k; then
      html+=("$(elapsed_us "$sinov_db" report "$db" --html "$scratch/r.html")")
    fi
    if wanted report.html_100k_rss; then
      rss+=("$(peak_rss_kb "$sinov_db" report "$db" --html "$scratch/r.html")")
    fi
    if wanted report.xlsx_100k; then
      xlsx+=("$(elapsed_us "$sinov_db" report "$db" --xlsx "$scratch/r.xlsx")")
    fi
  done
  if ((${#html[@]})); then figure report.html_100k "$(us_to_ms "$(median "${html[@]}")")" ms; fi
  if ((${#rss[@]})); then figure report.html_100k_rss "$(median "${rss[@]}")" kB; fi
  if ((${#xlsx[@]})); then figure report.xlsx_100k "$(us_to_ms "$(median "${xlsx[@]}")")" ms; fi
}

# Text index keys alone, over the General sort order's published texts.
bench_text_keys() {
  if [ ! -f "$general_sort/vectors.jsonl" ]; then
    log "no $general_sort/vectors.jsonl: jet.text_keys_per_s skipped"
    return 0
  fi
  local out
  out=$("$build/bench/text_key_bench" --runs "$runs" "$general_sort/vectors.jsonl")
  while read -r _ name value unit; do figure "$name" "$value" "$unit"; done <<<"$out"
}
