# minizip from Debian's own minizip source (the one libminizip-dev is built from), into zlib's
# prefix (zlib.sh builds it there, after zlib).

minizip_setup() {
  [ -z "${minizip_version:-}" ] || return 0
  minizip_version=$(release_version minizip)
}

minizip_build() {  # build folder
  local src dir=$1
  src=$(fetch_source minizip "$minizip_version")
  log "building minizip $minizip_version for Windows"
  mkdir -p "$dir"
  [ -x "$src/configure" ] || logged "$dir/autoreconf.log" "minizip's autoreconf" env -C "$src" autoreconf -fi
  # The Windows file functions (iowin32) come with it for a Windows host.
  logged "$dir/configure.log" "minizip configure" env -C "$dir" "$src/configure" --host=$host \
    --prefix="$zlib_prefix" --disable-shared --enable-static --disable-dependency-tracking \
    CC=$host-gcc-posix CPPFLAGS="-I$zlib_prefix/include" LDFLAGS="-L$zlib_prefix/lib"
  logged "$dir/make.log" "minizip build" make -C "$dir" -j"$jobs" libminizip.la
  logged "$dir/install.log" "minizip install" make -C "$dir" install
  rm -f "$zlib_prefix"/lib/*.la
}
