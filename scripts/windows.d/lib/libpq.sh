# libpq alone from PostgreSQL's source (postgresql-15), as a static library, against the
# OpenSSL of openssl.sh; its cache key carries OpenSSL's. PostgreSQL's own libpq.a is the DLL's
# import library on Windows, so the objects are archived here (libpq-static.mk); the common and
# port code libpq calls comes in its _shlib variants, the ones built for libpq.

libpq_setup() {
  [ -z "${libpq_prefix:-}" ] || return 0
  openssl_setup
  libpq_version=$(release_version postgresql-15)
  libpq_prefix="$cache/libpq-$libpq_version-$host-openssl-${openssl_prefix##*-}"
}

libpq_build() {
  local src dir="$cache/build/libpq-$libpq_version"
  src=$(fetch_source postgresql-15 "$libpq_version")
  rm -rf "$dir"
  mkdir -p "$dir" "$libpq_prefix/include" "$libpq_prefix/lib/pkgconfig"
  log "building libpq $libpq_version for Windows"
  # Without the system libraries in LIBS, configure's link test of libcrypto fails.
  logged "$dir/configure.log" "libpq configure" env -C "$dir" "$src/configure" --host=$host \
    --prefix="$libpq_prefix" --with-ssl=openssl \
    --with-includes="$openssl_prefix/include" --with-libraries="$openssl_prefix/lib" \
    --without-readline --without-zlib --without-icu CC=$host-gcc-posix \
    LIBS="-lcrypt32 -lws2_32 -lgdi32"
  logged "$dir/make.log" "libpq build" make -C "$dir/src/backend" generated-headers
  logged "$dir/make.log" "libpq build" make -C "$dir/src/port" -j"$jobs" libpgport_shlib.a
  logged "$dir/make.log" "libpq build" make -C "$dir/src/common" -j"$jobs" libpgcommon_shlib.a
  logged "$dir/make.log" "libpq build" make -C "$dir/src/interfaces/libpq" -j"$jobs" \
    -f Makefile -f "$parts/lib/libpq-static.mk" libpq-static.a
  local archive="$dir/src/interfaces/libpq/libpq-static.a"
  if [ "$($host-ar t "$archive" | wc -l)" -le 10 ]; then
    log "libpq build failed: $archive holds too few objects; logs in $dir"
    return 1
  fi
  # libpq's own small pthread stand-in (its types, not winpthreads') would take the place of
  # winpthreads' functions of the same names in every program linked with both: renamed here.
  local f
  for f in self setspecific getspecific mutex_init mutex_lock mutex_unlock; do
    echo "pthread_$f pq_pthread_$f"
  done >"$dir/pthread.map"
  $host-objcopy --redefine-syms="$dir/pthread.map" "$archive" "$libpq_prefix/lib/libpq.a"
  cp "$dir/src/common/libpgcommon_shlib.a" "$dir/src/port/libpgport_shlib.a" "$libpq_prefix/lib/"
  cp "$src/src/interfaces/libpq/libpq-fe.h" "$src/src/interfaces/libpq/libpq-events.h" \
    "$src/src/include/postgres_ext.h" "$dir/src/include/pg_config_ext.h" "$libpq_prefix/include/"
  sed -e "s|@VERSION@|${libpq_version%%-*}|" -e "s|@PREFIX@|$libpq_prefix|g" \
    -e "s|@OPENSSL@|$openssl_prefix|" -e '/^#/d' "$parts/lib/libpq.pc.in" \
    >"$libpq_prefix/lib/pkgconfig/libpq.pc"
  rm -rf "$dir"
}

libpq_need() {
  openssl_need
  libpq_setup
  cached_build libpq "$libpq_prefix" libpq_build lib/libpq.a
}
