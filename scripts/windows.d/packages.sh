# The Debian packages the Windows build needs, and the deb-src entries its libraries' sources
# come from. Sourced by scripts/windows after common.sh.

install_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools
    cmake ninja-build dpkg-dev
    # libsodium's source comes without its generated configure script
    autoconf automake libtool make
    # the host's moc, rcc, uic: the version of the Qt source built below
    qt6-base-dev qt6-base-dev-tools
    libgtest-dev libgmock-dev
    wine nsis
    xvfb xauth x11-utils xdotool
    # the student's road on classroom screens: a window manager and screen grabs
    openbox imagemagick
    # the server tests' private PostgreSQL and its certificates; the report workbook read back
    postgresql openssl python3-openpyxl
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# apt-get source needs deb-src entries. They mirror the machine's own deb entries for its Debian
# release (same URIs, suites, components and key), so no host is named here.
add_source_entries() {
  if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Version:'; then return; fi
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local lists=() f
  [ -f /etc/apt/sources.list ] && lists+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
  if ((${#lists[@]})); then
    awk -v c="$codename" '$1 == "deb" && $0 ~ "[ \t]" c "(-[a-z]+)?[ \t]" { $1 = "deb-src"; print }' \
      "${lists[@]}" | $sudo tee /etc/apt/sources.list.d/sinov-deb-src.list >/dev/null
  fi
  local sources=()
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != sinov-deb-src.sources ] && sources+=("$f")
  done
  if ((${#sources[@]})); then
    awk -v c="$codename" -f "$parts/deb-src.awk" "${sources[@]}" |
      $sudo tee /etc/apt/sources.list.d/sinov-deb-src.sources >/dev/null
  fi
  $sudo apt-get update -qq
}

# The packages, the deb-src entries and the cache's build folder, for any library's build.
prepare() {
  install_packages
  add_source_entries
  mkdir -p "$cache/build"
}
