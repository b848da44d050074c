# Copies the deb822 stanzas (one per paragraph) of type deb for release `c` as deb-src.
#   awk -v c=CODENAME -f deb-src.awk FILE...
function flush() {
  if (n && types ~ /(^|[ \t])deb([ \t]|$)/ && suites ~ "(^|[ \t])" c "(-[a-z]+)?([ \t]|$)" && enabled != "no") {
    for (i = 1; i <= n; i++) print (lines[i] ~ /^Types:/ ? "Types: deb-src" : lines[i])
    print ""
  }
  n = 0; types = ""; suites = ""; enabled = ""
}
/^[ \t]*$/ { flush(); next }
/^#/ { next }
{ lines[++n] = $0 }
/^Types:/ { types = substr($0, 7) }
/^Suites:/ { suites = substr($0, 8) }
/^Enabled:/ { enabled = tolower($2) }
END { flush() }
