#!/usr/bin/env bash
# The Wine checks' first fixture (ctest's wine_up and wine_down): a Wine prefix of the run's own,
# in the run's folder $SINOV_WINE_STATE, on a virtual X display of its own (or on
# $SINOV_WINDOWS_DISPLAY), with a wineserver that stays until `down`.
#
#   wine.sh up|down
set -uo pipefail
. "$(dirname "$0")/env.sh"
state=${SINOV_WINE_STATE:?names the run folder (ctest sets it)}
[ "$state" != / ] || exit 1

down() {
  if [ -f "$state/wine.env" ]; then
    (. "$state/wine.env" && wine_stop)
  fi
  local pid
  if pid=$(cat "$state/xvfb.pid" 2>/dev/null) && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
    kill "$pid"
  fi
  rm -rf "$state"
}

up() {
  # What an interrupted run in this folder left behind.
  bash "$checks/server.sh" down
  down
  mkdir -p "$state"
  local display=${SINOV_WINDOWS_DISPLAY:-}
  if [ -z "$display" ]; then
    # -displayfd: the server picks a free display number and writes it once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display" \
      >"$state/xvfb.log" 2>&1 </dev/null &
    local pid=$!
    echo "$pid" >"$state/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$state/display" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$state/display" ] || { log "Xvfb did not start: $(cat "$state/xvfb.log")"; exit 1; }
    display=":$(head -n1 "$state/display")"
  fi
  printf 'export WINEPREFIX=%q WINEDEBUG=-all DISPLAY=%q\n' "$state/prefix" "$display" >"$state/wine.env.new"
  . "$state/wine.env.new"
  # The first start of a prefix; its background processes keep the output of this call.
  if ! wine wineboot -i >"$state/wineboot.log" 2>&1 </dev/null; then
    log "wineboot failed in $WINEPREFIX: $(cat "$state/wineboot.log")"
    exit 1
  fi
  wine_stop
  wine_start
  mv "$state/wine.env.new" "$state/wine.env"
  log "Wine prefix $WINEPREFIX on display $DISPLAY"
}

case ${1:-} in
  up) up ;;
  down) down ;;
  *) echo "usage: wine.sh up|down" >&2; exit 2 ;;
esac
