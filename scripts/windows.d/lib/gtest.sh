# GoogleTest for the test programs, from the sources Debian's libgtest-dev ships (so its
# version is that package's).

gtest_setup() {
  [ -z "${gtest_prefix:-}" ] || return 0
  gtest_version=$(installed_version libgtest-dev)
  gtest_prefix="$cache/googletest-$gtest_version-$host"
}

gtest_build() {
  local dir="$cache/build/googletest-$gtest_version" out="$cache/build/googletest.log"
  rm -rf "$dir"
  : >"$out"
  log "building GoogleTest $gtest_version for Windows"
  logged "$out" "GoogleTest build" cmake -S /usr/src/googletest -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix"
  logged "$out" "GoogleTest build" ninja -C "$dir" -j"$jobs" install
  rm -rf "$dir"
}

gtest_need() {
  gtest_setup
  cached_build googletest "$gtest_prefix" gtest_build lib/libgtest.a
}
