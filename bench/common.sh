# Sourced by bench/run: what the benchmarks share (figures, medians, timing, fresh files).

log() { echo "bench: $*" >&2; }

# figure NAME VALUE UNIT
figure() {
  [[ $1 == "$prefix"* ]] || return 0
  printf 'bench %s %s %s\n' "$1" "$2" "$3"
}

# median of the numbers given as arguments
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.10g\n", m }'
}

# wanted NAME...: is any of these figures asked for?
wanted() {
  local name
  for name; do [[ $name == "$prefix"* ]] && return 0; done
  return 1
}

# elapsed_us COMMAND...: runs it with stdout to /dev/null; prints the wall time in µs
elapsed_us() {
  local start=${EPOCHREALTIME//[!0-9]/}
  "$@" >/dev/null
  echo $((${EPOCHREALTIME//[!0-9]/} - start))
}

# peak_rss_kb COMMAND...: peak resident set of the command in kB
peak_rss_kb() {
  if /usr/bin/time -f %M -o "$scratch/rss" true 2>/dev/null; then
    /usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null
    tail -n 1 "$scratch/rss"
    return
  fi
  # No GNU time: sample the high-water mark until the process ends.
  "$@" >/dev/null &
  local pid=$! hwm=0 v
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [[ -n $v ]] && hwm=$v
    sleep 0.001
  done
  wait "$pid"
  echo "$hwm"
}

us_to_ms() { awk -v v="$1" 'BEGIN { printf "%.1f\n", v / 1000 }'; }

# rate N US: N per second, as a whole number
rate() { awk -v n="$1" -v us="$2" 'BEGIN { printf "%.0f\n", n * 1e6 / us }'; }

# ratio A B: A / B to two places
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

# fresh_db NAME [CREATE-OPTION...]: a new file with the application's tables in $scratch;
# prints its path
fresh_db() {
  local f=$scratch/$1
  rm -f "$f" "$f-journal"
  "$sinov_db" create "$f" "${@:2}"
  echo "$f"
}
