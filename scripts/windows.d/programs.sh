# The programs and the test programs, built in $build against the cached libraries; and the
# installer made from them. Sourced by scripts/windows after the libraries' files.

# The prefixes `deps` made, without building anything.
find_deps() {
  gtest_setup
  sodium_setup
  qt_setup
  zlib_setup
  xlsxwriter_setup
  libpq_setup
  local p
  for p in "$gtest_prefix" "$sodium_prefix" "$zlib_prefix" "$xlsxwriter_prefix" "$openssl_prefix" "$libpq_prefix"; do
    [ -f "$p/.complete" ] || { log "$p is missing: run scripts/windows deps"; exit 1; }
  done
}

# SINOV_WINDOWS_QT=OFF builds the engine, sinov-db and their tests only (no static Qt needed).
build_programs() {
  find_deps
  local with_qt=${SINOV_WINDOWS_QT:-ON}
  if [ "$with_qt" = ON ] && [ ! -f "$qt_prefix/.complete" ]; then
    log "the static Qt is missing: run scripts/windows deps (or SINOV_WINDOWS_QT=OFF)"
    exit 1
  fi
  log "building the Windows programs in $build"
  # A folder configured against other libraries (another cache, or Qt's options changed) keeps
  # finding those through its cache: it starts afresh.
  local roots="$qt_prefix;$sodium_prefix;$zlib_prefix;$xlsxwriter_prefix;$gtest_prefix;$openssl_prefix;$libpq_prefix"
  if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_FIND_ROOT_PATH:UNINITIALIZED=$roots" "$build/CMakeCache.txt"; then
    log "$build was configured against other libraries: configuring it afresh"
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  PKG_CONFIG_LIBDIR="$sodium_prefix/lib/pkgconfig:$zlib_prefix/lib/pkgconfig:$xlsxwriter_prefix/lib/pkgconfig:$libpq_prefix/lib/pkgconfig" \
    cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$roots" \
    -DCMAKE_PREFIX_PATH="$qt_prefix;$gtest_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DSINOV_QT="$with_qt" -DSINOV_WINE_CHECKS=ON >/dev/null
  ninja -C "$build" -j"$jobs"
}

# The Wine checks are tests of the build's own ctest run (cmake/wine-checks.cmake); the
# installer's check runs after the installer is made.
run_checks() {  # ctest's label options
  local listed
  listed=$(cd "$build" && ctest -N -L wine_check) || return 1
  if ! grep -q ' check_' <<<"$listed"; then
    log "$build has no Wine checks registered: run scripts/windows build"
    return 1
  fi
  log "the test programs and the Wine checks under Wine"
  (cd "$build" && ctest --output-on-failure -j1 "$@")
}

project_version() { sed -n 's/^project(sinov VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"; }

# The installer, built from the programs in $build; its check (checks/installer.sh) installs it
# silently under Wine, starts the installed sinov.exe, and uninstalls it.
make_installer() {
  local v out exe
  v=$(project_version)
  out="$build/sinov-setup-$v.exe"
  for exe in sinov sinov-db sinov-admin; do
    [ -f "$build/$exe.exe" ] || [ -f "$build/tools/$exe.exe" ] ||
      { log "$exe.exe not built: run scripts/windows build"; return 1; }
  done
  local programs="$build/installer-programs"
  rm -rf "$programs"
  mkdir -p "$programs"
  cp "$build/sinov.exe" "$build/tools/sinov-db.exe" "$build/tools/sinov-admin.exe" "$programs/"
  $host-strip "$programs"/*.exe || return 1
  makensis -V2 -DVERSION="$v" -DPROGRAMS="$programs" -DOUTFILE="$out" \
    "$root/packaging/windows/sinov.nsi" >&2 || return 1
  log "built $out ($(du -h "$out" | cut -f1))"
}
