# Sourced by bench/run: the programs over a database: the windows, load, the question bank.

# The data-access figures: data_bench makes its own database (10,000 users, 100,000
# records, 10,000 questions) and times the queries itself.
bench_data() {
  local out
  out=$("$build/bench/data_bench" --runs "$runs" "$scratch")
  while read -r _ name value unit; do figure "$name" "$value" "$unit"; done <<<"$out"
}

# The windows' figures, headless: ui_bench makes its own databases (a topic of 1,001
# questions; an empty file; 10,000 accounts, 100,000 results, 10,000 questions) and times the
# windows itself, start-up and the topic's peak memory in fresh processes.
bench_ui() {
  local out
  out=$(QT_QPA_PLATFORM=offscreen "$build/bench/ui_bench" --runs "$runs" "$scratch")
  while read -r _ name value unit; do figure "$name" "$value" "$unit"; done <<<"$out"
}

# load_runs NAME_SUFFIX ARGS...: load_bench with ARGS, SINOV_BENCH_RUNS times; prints each
# figure's median, and of results_missing the largest (one missing result is one too many).
# NAME_SUFFIX is appended to every figure's name.
load_runs() {
  local suffix=$1 i out name value unit
  shift
  local -A values=() units=()
  local -a order=()
  for ((i = 1; i <= runs; i++)); do
    out=$("$build/bench/load_bench" "$@" --seconds "${SINOV_BENCH_LOAD_SECONDS:-20}") ||
      log "load_bench $* failed (run $i)"
    while read -r _ name value unit; do
      [ -n "$name" ] || continue
      [ -n "${units[$name]:-}" ] || order+=("$name")
      values[$name]+="$value "
      units[$name]=$unit
    done <<<"$out"
  done
  for name in "${order[@]}"; do
    # shellcheck disable=SC2086
    if [[ $name == *.results_missing ]]; then
      value=$(printf '%s\n' ${values[$name]} | sort -g | tail -n1)
    else
      value=$(median ${values[$name]})
    fi
    figure "$name$suffix" "$value" "${units[$name]}"
  done
}

# Many students at once (load_bench): 8 processes on one shared database.mdb, each signing in,
# loading a topic of 30 questions and posting a result again and again for
# SINOV_BENCH_LOAD_SECONDS (default 20); each figure over all the posts of a run, the median of
# the runs. Each student's password verification runs as background CPU work (it would run on
# the student's own computer); see load_bench.cpp.
bench_load_file() {
  load_runs "" --file "$scratch/load/database.mdb" --students 8 --prefix file
}

# The same road for 40 students against a private PostgreSQL server (durable settings, Unix
# socket), each connecting as the student role; and once more with the verifications competing
# with the server for the CPU, as they would if all 40 students sat at the server itself.
bench_load_server() {
  if wanted server.results_per_s server.post_p99 server.results_missing; then
    load_runs "" --server --file "$scratch/load-server/database.mdb" --students 40 --prefix server
  fi
  if wanted server.post_p99_shared_cpu; then
    load_runs _shared_cpu --server --shared-cpu --file "$scratch/load-server/database.mdb" \
      --students 40 --prefix server | grep '^bench server.post_p99_shared_cpu ' || true
  fi
}

# sinov-db questions import of an .xlsx of 10,000 questions into a new topic of a fresh file,
# the whole command timed (start-up, reading the sheet, the checks, the one write); and the
# same with --dry-run, which reads and checks only.
bench_bank() {
  local xlsx=$scratch/questions_10k.xlsx i db
  local -a full=() dry=()
  "$build/bench/bank_bench" "$xlsx" 10000
  for ((i = 1; i <= runs; i++)); do
    log "bank run $i/$runs"
    db=$(fresh_db bank.mdb)
    if wanted bank.check_10k; then
      dry+=("$(elapsed_us "$sinov_db" questions import "$db" Bench "$xlsx" --dry-run 2>/dev/null)")
    fi
    if wanted bank.import_10k; then
      full+=("$(elapsed_us "$sinov_db" questions import "$db" Bench "$xlsx" 2>/dev/null)")
    fi
  done
  if ((${#full[@]})); then figure bank.import_10k "$(us_to_ms "$(median "${full[@]}")")" ms; fi
  if ((${#dry[@]})); then figure bank.check_10k "$(us_to_ms "$(median "${dry[@]}")")" ms; fi
  wanted bank.moodle_pictures || return 0
  # A Moodle XML file of 500 questions, each with a photograph: read, every picture checked,
  # and the questions and pictures stored in one write.
  local xml=$scratch/questions_pictures_500.xml
  local -a pictured=()
  "$build/bench/bank_bench" --pictures "$xml" 500
  log "bank: $(($(stat -c %s "$xml") / 1048576)) MB of Moodle XML with pictures"
  for ((i = 1; i <= runs; i++)); do
    db=$(fresh_db bank.mdb)
    pictured+=("$(elapsed_us "$sinov_db" questions import "$db" Bench "$xml" 2>/dev/null)")
  done
  figure bank.moodle_pictures "$(us_to_ms "$(median "${pictured[@]}")")" ms
}
