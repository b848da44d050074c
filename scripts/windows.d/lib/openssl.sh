# OpenSSL's two libraries and headers, for libpq's TLS; no programs, tests or manuals, and
# nothing libpq's TLS 1.2/1.3 client, its certificates and SCRAM do not use: other protocols
# (DTLS, SRTP), message formats (CMS, CMP, time stamps, OCSP, certificate transparency),
# engines, the legacy provider, and the old and national ciphers and digests (ARIA, Camellia,
# SEED, IDEA, RC2/RC4, SM2/3/4, MD4, ...): a server picks AES or ChaCha20 unless told otherwise.
# These options are part of its cache key, and of libpq's: they decide what its headers declare.
openssl_options=(
  no-shared no-tests no-dso no-module no-legacy no-engine no-dtls no-srtp no-srp
  no-cms no-cmp no-ts no-ocsp no-ct no-rfc3779 no-nextprotoneg
  no-aria no-bf no-camellia no-cast no-idea no-md4 no-mdc2 no-rc2 no-rc4 no-seed
  no-sm2 no-sm3 no-sm4 no-whirlpool no-siphash no-ec2m
)

openssl_setup() {
  [ -z "${openssl_prefix:-}" ] || return 0
  openssl_version=$(release_version openssl)
  openssl_prefix="$cache/openssl-$openssl_version-$host-$(options_key "${openssl_options[@]}")"
}

openssl_build() {
  local src dir="$cache/build/openssl-$openssl_version"
  src=$(fetch_source openssl "$openssl_version")
  rm -rf "$dir"
  mkdir -p "$dir"
  log "building OpenSSL $openssl_version for Windows"
  # Configured out of the source tree, so the cached source stays as apt unpacked it.
  logged "$dir/configure.log" "OpenSSL configure" env -C "$dir" "$src/Configure" mingw64 \
    "${openssl_options[@]}" --cross-compile-prefix=$host- --prefix="$openssl_prefix" --libdir=lib \
    CC=gcc-posix
  logged "$dir/make.log" "OpenSSL build" make -C "$dir" -j"$jobs" build_libs
  logged "$dir/install.log" "OpenSSL install" make -C "$dir" install_dev
  rm -rf "$dir"
}

openssl_need() {
  openssl_setup
  cached_build openssl "$openssl_prefix" openssl_build lib/libssl.a
}
