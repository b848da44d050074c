#!/usr/bin/env bash
# sinov-db.exe takes in a class list (an .xlsx sheet openpyxl writes: Cyrillic and Latin names,
# one whose login is taken) from a folder whose name has letters outside every ANSI code page,
# and writes the login slips; poppler's pdftotext reads every student's name, login and password
# off them, and each password verifies against the hash the file keeps (libsodium, through
# Python), as mdb-export reads the file.
#
#   class_slips.sh SINOV-DB.exe
. "$(dirname "$0")/lib.sh"
exe=$1 dir="$work/Sinf roʻyxati ўқ"
mkdir -p "$dir"
for tool in pdftotext mdb-export; do
  command -v $tool >/dev/null || { log "$tool is not installed"; exit 1; }
done
/usr/bin/python3 - "$dir/7-A.xlsx" <<'EOF' || { log "openpyxl could not write the list"; exit 1; }
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(["Familiya", "Ism"])
for last, first in [("Тошматов", "Ўткир"), ("Ғуломова", "Юлдуз"), ("Qo'chqorov", "Gʻayrat"),
                    ("Valiyev", "Ali"), ("Ҳасанова", "Ёқутой"), ("Цой", "Елена")]:
    ws.append([last, first])
wb.save(sys.argv[1])
EOF
db="$dir/maktab.mdb" slips="$dir/Varaqalar 7-A.pdf"
if ! wine "$exe" create "$db" >"$work/out" 2>&1; then
  log "sinov-db.exe create failed: $(tr -d '\r' <"$work/out")"
  exit 1
fi
# Ali Valiyev's login is taken before the list comes: his gets a number.
printf 'login,parol,firstname,lastname\nali.valiyev,x,Boshqa,Odam\n' >"$dir/users.csv"
if ! wine "$exe" import "$db" users "$dir/users.csv" >"$work/out" 2>&1 ||
  ! wine "$exe" classes "$db" import 7-A "$dir/7-A.xlsx" --slips "$slips" >"$work/out" 2>&1; then
  log "sinov-db.exe could not take in the class list: $(tr -d '\r' <"$work/out")"
  exit 1
fi
pdftotext -layout "$slips" "$work/slips.txt" || { log "pdftotext cannot read the slips"; exit 1; }
mdb-export "$db" users >"$work/users.csv" || { log "mdb-export cannot read the file"; exit 1; }
if ! /usr/bin/python3 - "$work/slips.txt" "$work/users.csv" >"$work/differ" <<'EOF'; then
import csv, ctypes, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
sodium = ctypes.CDLL("libsodium.so.23")
assert sodium.sodium_init() >= 0
users = {r["login"]: r for r in csv.DictReader(open(sys.argv[2], encoding="utf-8"))}
want = {"otkir.toshmatov": "Тошматов Ўткир", "yulduz.gulomova": "Ғуломова Юлдуз",
        "gayrat.qochqorov": "Qo'chqorov Gʻayrat", "ali.valiyev2": "Valiyev Ali",
        "yoqutoy.hasanova": "Ҳасанова Ёқутой", "yelena.tsoy": "Цой Елена"}
# Laid out as printed: a row of slips is a line of logins and, below, a line of passwords.
logins = re.findall(r"Login:\s+(\S+)", text)
passwords = re.findall(r"Parol:\s+(\S+)", text)
printed = dict(zip(logins, passwords)) if len(logins) == len(passwords) else {}
bad = [] if printed else [f"{len(logins)} logins and {len(passwords)} passwords on the slips"]
for login, name in want.items():
    if name not in text: bad.append(f"{name}: not on the slips")
    if login not in printed: bad.append(f"{login}: no login and password on the slips"); continue
    stored = users.get(login, {}).get("parol", "").encode()
    pw = printed[login].encode()
    if sodium.crypto_pwhash_str_verify(stored, pw, ctypes.c_ulonglong(len(pw))) != 0:
        bad.append(f"{login}: the slip's password does not verify against the stored hash")
print("\n".join(bad))
sys.exit(1 if bad else 0)
EOF
  log "the slips sinov-db.exe wrote are not right:"
  sed 's/^/  /' "$work/differ" >&2
  exit 1
fi
log "sinov-db.exe takes in a class list and writes slips whose every login and password works"
