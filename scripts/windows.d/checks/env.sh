# Sourced by the Wine checks, their fixtures and in-wine.sh: where things are, and the run's
# Wine prefix, display and test server as the fixtures (wine.sh, server.sh) wrote them into the
# run's folder, $SINOV_WINE_STATE.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
checks=$root/scripts/windows.d/checks
linux_build=${SINOV_LINUX_BUILD:-$root/build}

log() { echo "windows: $*" >&2; }

load_state() {
  state=${SINOV_WINE_STATE:?names the run folder (ctest sets it)}
  if [ ! -f "$state/wine.env" ]; then
    log "no Wine prefix set up in $state: run the check through ctest (ctest -R NAME in the Windows build)"
    exit 1
  fi
  . "$state/wine.env"
  [ ! -f "$state/server.env" ] || . "$state/server.env"
}

wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# A wineserver that stays, and the prefix's background processes started with no output of a
# check's: they would otherwise hold the pipe of the first `wine` call after a start, and ctest
# would wait for them.
wine_start() {
  wineserver -p >/dev/null 2>&1 </dev/null
  wine wineboot >/dev/null 2>&1 </dev/null
}
