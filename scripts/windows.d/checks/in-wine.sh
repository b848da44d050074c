#!/usr/bin/env bash
# A Windows test program under Wine in the run's prefix, on its display, with its test server
# (the fixtures' state): how the Windows build's ctest runs its test programs.
#
#   in-wine.sh PROGRAM.exe [ARGS...]
set -uo pipefail
. "$(dirname "$0")/env.sh"
load_state
exec wine "$@"
