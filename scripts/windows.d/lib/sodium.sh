# libsodium (the password hashes), static, from Debian's source.

sodium_setup() {
  [ -z "${sodium_prefix:-}" ] || return 0
  sodium_version=$(release_version libsodium)
  sodium_prefix="$cache/libsodium-$sodium_version-$host"
}

sodium_build() {
  local src dir="$cache/build/libsodium-$sodium_version"
  src=$(fetch_source libsodium "$sodium_version")
  log "building libsodium $sodium_version for Windows"
  rm -rf "$dir"
  mkdir -p "$dir"
  [ -x "$src/configure" ] || logged "$dir/autoreconf.log" "libsodium's autoreconf" env -C "$src" autoreconf -fi
  logged "$dir/configure.log" "libsodium configure" env -C "$dir" "$src/configure" --host=$host \
    --prefix="$sodium_prefix" --disable-shared --enable-static --disable-dependency-tracking \
    CC=$host-gcc-posix
  logged "$dir/make.log" "libsodium build" make -C "$dir" -j"$jobs"
  logged "$dir/install.log" "libsodium install" make -C "$dir" install
  rm -rf "$dir"
}

sodium_need() {
  sodium_setup
  cached_build libsodium "$sodium_prefix" sodium_build lib/libsodium.a
}
