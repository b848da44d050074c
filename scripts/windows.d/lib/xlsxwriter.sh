# libxlsxwriter against the minizip of zlib.sh (not its bundled copy: one minizip in the
# programs), without its MD5, from Debian's source.

xlsxwriter_setup() {
  [ -z "${xlsxwriter_prefix:-}" ] || return 0
  xlsxwriter_version=$(release_version libxlsxwriter)
  xlsxwriter_prefix="$cache/libxlsxwriter-${xlsxwriter_version#*:}-nomd5-$host"
}

xlsxwriter_build() {
  local src dir="$cache/build/libxlsxwriter-${xlsxwriter_version#*:}"
  src=$(fetch_source libxlsxwriter "$xlsxwriter_version")
  log "building libxlsxwriter $xlsxwriter_version for Windows"
  rm -rf "$dir"
  mkdir -p "$dir"
  # Its bundled MD5 (only for finding repeated images, which the report has none of) defines
  # OpenSSL's MD5_* names, and a static link with libpq's OpenSSL would have both: left out.
  # For MinGW the library's sources switch off their own Windows paths (wide file names through
  # _wfopen and minizip's iowin32), and a report saved under a name outside the ANSI code page
  # would fail. Built from a copy with those two switches taken out.
  cp -a "$src" "$dir/src"
  sed -i '/^#ifdef __MINGW32__$/{N;N;/\n#undef _WIN32\n#endif$/d}' "$dir/src/src/packager.c" "$dir/src/src/utility.c"
  if grep -q '^#undef _WIN32' "$dir/src/src/packager.c" "$dir/src/src/utility.c"; then
    log "libxlsxwriter's sources changed: the MinGW switches were not found"
    return 1
  fi
  logged "$dir/build.log" "libxlsxwriter build" cmake -S "$dir/src" -B "$dir/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$xlsxwriter_prefix" -DCMAKE_FIND_ROOT_PATH="$zlib_prefix" \
    -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=ON -DUSE_NO_MD5=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  logged "$dir/build.log" "libxlsxwriter build" ninja -C "$dir/build" -j"$jobs"
  logged "$dir/build.log" "libxlsxwriter install" ninja -C "$dir/build" install
  rm -rf "$dir"
}

xlsxwriter_need() {
  zlib_need
  xlsxwriter_setup
  cached_build libxlsxwriter "$xlsxwriter_prefix" xlsxwriter_build lib/libxlsxwriter.a
}
