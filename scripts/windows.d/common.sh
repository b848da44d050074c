# Shared by scripts/windows and its parts: where things are, the log, the libraries' versions
# and the cached build every library goes through. Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
parts=$root/scripts/windows.d
cache=${XDG_CACHE_HOME:-$HOME/.cache}/sinov
build=${SINOV_WINDOWS_BUILD:-$root/build-windows}
toolchain=$root/cmake/mingw-w64.cmake
jobs=$(nproc)
host=x86_64-w64-mingw32
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

log() { echo "windows: $*" >&2; }

# A command with its output appended to `file`, which is named if the command fails.
logged() {  # file, what, command...
  local file=$1 what=$2
  shift 2
  if ! "$@" >>"$file" 2>&1; then
    log "$what failed; see $file"
    return 1
  fi
}

# Two ways to pick a version, one per library. A library built from a Debian source package
# takes the version in the release's own main suite: apt could not download the security
# suite's newer sources here (measured), and a pinned suite keeps the cache key stable.
release_version() {  # source package
  local codename v
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  v=$(apt-cache madison "$1" |
    awk -F' [|] ' -v s="$codename/main Sources" '!found && $3 ~ s"$" { gsub(/ /, "", $2); print $2; found = 1 }')
  [ -n "$v" ] || { log "apt knows no $1 source for this release"; return 1; }
  echo "$v"
}

# One built against the host's own package (Qt's moc, rcc and uic; GoogleTest's sources in
# /usr/src) takes that package's installed version.
installed_version() { dpkg-query -W -f='${Version}' "$1"; }

# A library's build options as a short part of its cache folder's name.
options_key() { printf '%s\n' "$@" | sha256sum | cut -c1-8; }

fetch_source() {  # package, version -> prints the unpacked folder
  local dir="$cache/src/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$1=$2" >&2)
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# Runs `function` to install a library into `prefix` unless an earlier run completed it there.
# One run at a time builds each library (another waits for it rather than starting over), and
# only a build that left `file` in the prefix is marked complete, so a failed or interrupted one
# starts afresh. Called where `set -e` holds, so any failing step of the function ends the run.
cached_build() {  # lock name, prefix, function, file the build installs (relative to prefix)
  local name=$1 prefix=$2 fn=$3 file=$4 fd start s
  mkdir -p "$cache/build"
  exec {fd}>"$cache/.lock-$name"
  if ! flock -n "$fd"; then
    log "waiting for another scripts/windows building $name in $cache"
    flock "$fd"
  fi
  if [ ! -f "$prefix/.complete" ]; then
    rm -rf "$prefix"
    start=$SECONDS
    "$fn"
    s=$((SECONDS - start))
    if [ ! -f "$prefix/$file" ]; then
      log "$name: the build left no $prefix/$file"
      return 1
    fi
    echo "$s" >"$prefix/.build-seconds"
    touch "$prefix/.complete"
    log "$name built in $((s / 60)) min $((s % 60)) s"
  fi
  exec {fd}>&-
}
