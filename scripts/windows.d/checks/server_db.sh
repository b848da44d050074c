#!/usr/bin/env bash
# sinov-db.exe on the test server: a file copied to the server and back exports byte for byte
# as it did, a service in the user's .pg_service.conf is found, and a server certificate from
# an authority the client does not trust is refused.
#
#   server_db.sh SINOV-DB.exe
needs_server=1
. "$(dirname "$0")/lib.sh"
exe=$1 ok=1 tmp=$work
admin="postgresql://sinov_test@localhost:$server_port/copied?sslmode=verify-full"
make_server_database "$exe" copied >/dev/null || ok=0
wine "$exe" create "$tmp/start.mdb" --demo >/dev/null 2>&1 || ok=0
if ((ok)) && wine "$exe" copy "$tmp/start.mdb" "$admin" >/dev/null 2>"$tmp/err" &&
  wine "$exe" copy "$admin" "$tmp/back.mdb" >/dev/null 2>>"$tmp/err"; then
  compared=0
  while IFS= read -r t; do
    t=${t%$'\r'}
    wine "$exe" export "$tmp/start.mdb" "$t" >"$tmp/a" 2>&1 </dev/null
    wine "$exe" export "$tmp/back.mdb" "$t" >"$tmp/b" 2>&1 </dev/null
    wine "$exe" export "$admin" "$t" >"$tmp/c" 2>&1 </dev/null
    [ -s "$tmp/a" ] && cmp -s "$tmp/a" "$tmp/b" && cmp -s "$tmp/a" "$tmp/c" ||
      { log "sinov-db.exe copy: $t differs after file -> server -> file"; ok=0; }
    compared=$((compared + 1))
  done < <(wine "$exe" tables "$tmp/start.mdb" 2>/dev/null)
  ((compared >= 4)) || { log "sinov-db.exe copy: only $compared tables compared"; ok=0; }
else
  log "sinov-db.exe copy failed: $(cat "$tmp/err" 2>/dev/null)"
  ok=0
fi
printf '[sinov]\r\nhost=localhost\r\nport=%s\r\ndbname=copied\r\nuser=sinov_test\r\nsslmode=verify-full\r\n' \
  "$server_port" >"$pg_appdata/.pg_service.conf"
wine "$exe" tables "service=sinov" 2>"$tmp/err" </dev/null | tr -d '\r' | grep -qx records ||
  { log "sinov-db.exe through the service in .pg_service.conf: $(cat "$tmp/err")"; ok=0; }
rm -f "$pg_appdata/.pg_service.conf"
# An authority of its own, which never signed the server's certificate.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -subj '/CN=another authority' -keyout "$tmp/other.key" -out "$tmp/other.crt" >/dev/null 2>&1
other="host=localhost port=$server_port dbname=copied user=sinov_test sslmode=verify-full sslrootcert=$(winepath -w "$tmp/other.crt" | tr '\\' /)"
if wine "$exe" tables "$other" >/dev/null 2>"$tmp/err"; then
  log "sinov-db.exe connected although the server's certificate is from an unknown authority"
  ok=0
elif ! grep -q 'certificate verify failed' "$tmp/err"; then
  log "sinov-db.exe on an unknown authority: $(cat "$tmp/err")"
  ok=0
fi
((ok)) && log "sinov-db.exe copies file -> server -> file unchanged and refuses an unknown authority"
