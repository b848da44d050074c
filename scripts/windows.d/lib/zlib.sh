# zlib and minizip (minizip.sh), static, libraries and headers only, in one prefix:
# libxlsxwriter's minizip check looks for zlib.h beside minizip/zip.h. The prefix's key holds
# both versions.

zlib_setup() {
  [ -z "${zlib_prefix:-}" ] || return 0
  minizip_setup
  zlib_version=$(release_version zlib)
  zlib_prefix="$cache/zlib-${zlib_version#*:}-minizip-${minizip_version#*:}-$host"
}

zlib_build() {
  local src dir="$cache/build/zlib-${zlib_version#*:}"
  src=$(fetch_source zlib "$zlib_version")
  log "building zlib $zlib_version for Windows"
  rm -rf "$dir"
  mkdir -p "$dir"
  # zlib's CMake renames the source's zconf.h: it works on a copy, the cached source stays whole.
  cp -a "$src" "$dir/src"
  logged "$dir/build.log" "zlib build" cmake -S "$dir/src" -B "$dir/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$zlib_prefix"
  logged "$dir/build.log" "zlib build" ninja -C "$dir/build" -j"$jobs" zlibstatic
  mkdir -p "$zlib_prefix/include" "$zlib_prefix/lib/pkgconfig"
  cp "$dir/build/libzlibstatic.a" "$zlib_prefix/lib/libz.a"
  cp "$dir/src/zlib.h" "$dir/build/zconf.h" "$zlib_prefix/include/"
  cp "$dir/build/zlib.pc" "$zlib_prefix/lib/pkgconfig/"
  minizip_build "$dir/minizip"
  rm -rf "$dir"
}

zlib_need() {
  zlib_setup
  cached_build zlib "$zlib_prefix" zlib_build lib/libminizip.a
}
