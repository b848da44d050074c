// Turns what each reader prints or returns into one comparable form: the text that
// `sinov-db export` writes for the value (its CSV contract), plus the "views" that hide
// what a given outside reader cannot show; and compares rows in that form. Kept apart
// from the driver so these rules can be checked on their own (canonical.test.mjs).

// ---------------------------------------------------------------------------------
// Numbers: the same text as C++ std::to_chars(value) with no format argument, i.e.
// the shortest digits that read back to the same value, written in fixed or
// scientific notation, whichever is shorter (fixed on a tie).

function layout(negative, digits, exp10, magnitude) {
  // digits: shortest significant digits; exp10: exponent of the first digit;
  // magnitude: |value| as a number.
  const n = digits.length;
  const sci =
    digits[0] + (n > 1 ? "." + digits.slice(1) : "") + "e" + (exp10 < 0 ? "-" : "+") +
    String(Math.abs(exp10)).padStart(2, "0");
  let fixed;
  // An integer in fixed notation is written with all its exact digits
  // (float 123456790528 is "123456790528", not "123456790000").
  if (exp10 >= n - 1) fixed = BigInt(magnitude).toString();
  else if (exp10 >= 0) fixed = digits.slice(0, exp10 + 1) + "." + digits.slice(exp10 + 1);
  else fixed = "0." + "0".repeat(-exp10 - 1) + digits;
  return (negative ? "-" : "") + (sci.length < fixed.length ? sci : fixed);
}

/** Shortest round-trip text of a double, as std::to_chars(double). */
export function doubleText(x) {
  if (!Number.isFinite(x)) throw new Error(`non-finite double ${x}`);
  if (x === 0) return Object.is(x, -0) ? "-0" : "0";
  // JS already picks the shortest round-trip digits, the closest and then the even
  // one on ties, as to_chars does.
  const m = /^(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(Math.abs(x).toExponential());
  return layout(x < 0, m[1] + (m[2] ?? ""), Number(m[3]), Math.abs(x));
}

/** Exact decimal digits of a finite non-zero magnitude (a float32 if `single`), and the exponent of the first. */
function exactDigits(mag, single) {
  const view = new DataView(new ArrayBuffer(8));
  let mant, e2;
  if (single) {
    view.setFloat32(0, mag);
    const bits = view.getUint32(0);
    const biased = bits >>> 23;
    mant = BigInt(bits & 0x7fffff) | (biased ? 1n << 23n : 0n);
    e2 = (biased || 1) - 150;
  } else {
    view.setFloat64(0, mag);
    const bits = view.getBigUint64(0);
    const biased = Number(bits >> 52n);
    mant = (bits & ((1n << 52n) - 1n)) | (biased ? 1n << 52n : 0n);
    e2 = (biased || 1) - 1075;
  }
  const [num, scale] = e2 >= 0 ? [mant << BigInt(e2), 0] : [mant * 5n ** BigInt(-e2), -e2];
  const s = num.toString();
  return { s, exp10: s.length - 1 - scale };
}

/** The exact digits rounded to p significant ones, ties to even (as glibc and to_chars do). */
function roundDigits({ s, exp10 }, p) {
  let head = s.slice(0, p).padEnd(p, "0");
  let e = exp10;
  const next = s[p] ?? "0";
  const beyondHalf = /[1-9]/.test(s.slice(p + 1));
  if (next > "5" || (next === "5" && (beyondHalf || Number(head.at(-1)) % 2 === 1))) {
    head = (BigInt(head) + 1n).toString();
    if (head.length > p) { head = head.slice(0, p); ++e; }
  }
  return { head, e, value: Number(`${head}e${e - p + 1}`) };
}

/** Shortest round-trip text of a 32-bit float, as std::to_chars(float). */
export function floatText(x) {
  const f = Math.fround(x);
  if (!Number.isFinite(f)) throw new Error(`non-finite float ${x}`);
  if (f === 0) return Object.is(f, -0) ? "-0" : "0";
  // JS has no float32 printer, so round the exact value to 1, 2, ... digits until it
  // reads back as the same float. The decimals that read back to f form an interval
  // around it, so the nearest one of each length is the one to try.
  const mag = Math.abs(f);
  const exact = exactDigits(mag, true);
  for (let p = 1; p <= 9; ++p) {
    const { head, e, value } = roundDigits(exact, p);
    if (Math.fround(value) === mag) return layout(f < 0, head.replace(/0+$/, "") || "0", e, mag);
  }
  throw new Error(`no round-trip text for float ${f}`);
}

/** The number printf("%.<p>g") shows for x (a float32 if `single`); JS's toPrecision rounds ties up. */
export function printfValue(x, p, single) {
  if (x === 0 || !Number.isFinite(x)) return x;
  return Math.sign(x) * roundDigits(exactDigits(Math.abs(x), single), p).value;
}

// ---------------------------------------------------------------------------------
// Dates. Jet stores days since 1899-12-30 as a double; for values below zero the
// integer part counts days back and the fraction is still the time of day forward.

export const MS_PER_DAY = 86_400_000;
export const JET_EPOCH_MS = Date.UTC(1899, 11, 30);

/** "YYYY-MM-DDTHH:MM:SS[.mmm]" for a wall-clock time given as ms since 1970 (no zone). */
export function wallClockText(ms) {
  const d = new Date(ms); // only getUTC* below: the host's time zone plays no part
  const pad = (v, n = 2) => String(v).padStart(n, "0");
  let s =
    `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}` +
    `T${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
  if (d.getUTCMilliseconds() !== 0) s += "." + pad(d.getUTCMilliseconds(), 3);
  return s;
}

/** Inverse of wallClockText; NaN when the text is not in that form. */
export function wallClockMs(text) {
  const m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{3}))?$/.exec(text);
  if (!m) return NaN;
  const d = new Date(0);
  d.setUTCFullYear(+m[1], +m[2] - 1, +m[3]); // keeps years below 100 as they are
  d.setUTCHours(+m[4], +m[5], +m[6], m[7] ? +m[7] : 0);
  return d.getTime();
}

/** The export text of a stored Jet date double (rounded to milliseconds). */
export function jetDateText(td) {
  const whole = Math.trunc(td);
  const timeMs = Math.round(Math.abs(td - whole) * MS_PER_DAY);
  return wallClockText(JET_EPOCH_MS + whole * MS_PER_DAY + timeMs);
}

/**
 * mdb-reader turns the stored double linearly into a Date (days * 86400000 ms from
 * 1899-12-30, rounded to ms), which for negative values puts the time of day on the
 * wrong side of midnight: -497.25 becomes 1898-08-19 18:00 instead of 1898-08-20 06:00.
 * Undo that from the integer milliseconds it gives, which hold the double to 1 ms.
 */
export function mdbReaderDateText(date) {
  let ms = date.getTime() - JET_EPOCH_MS;
  if (ms < 0) {
    const back = -ms;
    const days = Math.floor(back / MS_PER_DAY);
    ms = -days * MS_PER_DAY + (back - days * MS_PER_DAY);
  }
  return wallClockText(JET_EPOCH_MS + ms);
}

// ---------------------------------------------------------------------------------
// mdb-reader.

/** Export text of a value returned by mdb-reader (null for NULL). */
export function fromMdbReader(type, v) {
  if (v === null || v === undefined) return null;
  switch (type) {
    case "boolean": return v ? "true" : "false";
    case "byte": case "integer": case "long": return String(v);
    // mdb-reader builds currency and numeric as exact decimal strings with exactly
    // `scale` fraction digits (4 for currency), which is the export form already.
    case "currency": case "numeric": return v;
    // mdb-reader returns the float widened to a double; print it as a float.
    case "float": return floatText(v);
    case "double": return doubleText(v);
    case "datetime": return mdbReaderDateText(v);
    // mdb-reader: lowercase, no braces.
    case "repid": return "{" + v.toUpperCase() + "}";
    case "binary": case "ole": return Buffer.from(v).toString("hex");
    case "text": case "memo": return v;
    default: throw new Error(`mdb-reader column type ${type} is not handled here`);
  }
}

// ---------------------------------------------------------------------------------
// mdbtools (mdb-export). Both sides of a comparison with it are reduced to what
// mdb-export can show; each reduction names the limit it hides.

export const MDB_EXPORT_ARGS = ["-D", "%Y-%m-%dT%H:%M:%S", "-T", "%Y-%m-%dT%H:%M:%S", "-b", "hex"];

// mdbtools formats any date double below 0 or above 1e6 (4637-11-26) from a zeroed
// struct tm, i.e. as "1900-01-00T00:00:00". Days on 1899-12-30 are ambiguous in the
// export text (-0.25 and 0.25 are both 06:00 that day), so they share the token too.
const MDBTOOLS_NO_DATE = "<date mdbtools cannot show>";

/** What mdb-export would print for a value given in export text. */
export function mdbtoolsViewOfExport(type, c) {
  // mdbtools prints NULL and empty text/binary alike, as an empty unquoted field.
  if (c === null) return "";
  switch (type) {
    // mdbtools decodes UCS-2 with iconv, which refuses each surrogate code unit and
    // writes "?" for it, so a character outside the BMP comes out as "??".
    case "text": case "memo": return c.replace(/[\uD800-\uDFFF]/g, "?");
    case "boolean": return c === "true" ? "1" : "0";
    // mdbtools prints Single with "%.8g" and Double with "%.16g": compare the values
    // those digits stand for, not the text.
    case "float": return String(printfValue(Math.fround(Number(c)), 8, true));
    case "double": return String(printfValue(Number(c), 16, false));
    case "datetime": {
      if (c < "1899-12-31" || c >= "4637-11-26") return MDBTOOLS_NO_DATE;
      // mdbtools rounds the time of day to whole seconds.
      const ms = wallClockMs(c);
      return Number.isNaN(ms) ? c : wallClockText(Math.round(ms / 1000) * 1000);
    }
    // mdbtools prints GUIDs as "{XXXXXXXX-XXXX-XXXX-XXXXXXXXXXXXXXXX}" (one dash short).
    case "repid": return c.replace(/[{}-]/g, "");
    // mdbtools copies a Binary value as a C string before hex-encoding it, so it ends
    // at the first zero byte (OLE values are read another way and come out whole).
    case "binary": return cutAtZeroByte(c);
    default: return c;
  }
}

function cutAtZeroByte(hex) {
  for (let i = 0; i < hex.length; i += 2) if (hex.startsWith("00", i)) return hex.slice(0, i);
  return hex;
}

/** A field of mdb-export output, reduced the same way. */
export function mdbtoolsViewOfRaw(type, raw) {
  if (raw === null || raw === "") return "";
  switch (type) {
    case "float": case "double": return String(Number(raw));
    case "datetime":
      return raw === "1900-01-00T00:00:00" || raw.startsWith("1899-12-30") ? MDBTOOLS_NO_DATE : raw;
    // "-b hex" also hex-encodes the GUID's text form.
    case "repid": return Buffer.from(raw, "hex").toString("latin1").replace(/[{}-]/g, "");
    // "-b hex" writes uppercase.
    case "binary": case "ole": return raw.toLowerCase();
    default: return raw;
  }
}

// ---------------------------------------------------------------------------------
// CSV.

/**
 * Parses RFC 4180 text into records of fields; a field is a string, or null when it
 * is empty and unquoted. With `strict`, every record must end in CRLF (the export
 * contract); otherwise LF alone also ends a record (mdb-export).
 */
export function parseCsv(text, { strict }) {
  const records = [];
  let record = [];
  let i = 0;
  const fail = (what) => {
    const line = text.slice(0, i).split("\n").length;
    throw new Error(`CSV: ${what} at character ${i} (line ${line})`);
  };
  if (text === "") return records;
  for (;;) {
    let field;
    if (text[i] === '"') {
      let value = "";
      ++i;
      for (;;) {
        const q = text.indexOf('"', i);
        if (q < 0) fail("unterminated quoted field");
        value += text.slice(i, q);
        i = q + 1;
        if (text[i] === '"') { value += '"'; ++i; } else break;
      }
      field = value;
    } else {
      let j = i;
      while (j < text.length && text[j] !== "," && text[j] !== "\r" && text[j] !== "\n") {
        if (text[j] === '"') { i = j; fail("quote inside an unquoted field"); }
        ++j;
      }
      field = j === i ? null : text.slice(i, j);
      i = j;
    }
    record.push(field);
    if (text[i] === ",") { ++i; continue; }
    if (text.startsWith("\r\n", i)) i += 2;
    else if (!strict && text[i] === "\n") i += 1;
    else if (i >= text.length) { if (strict) fail("last record does not end in CRLF"); }
    else fail(strict ? "expected ',' or CRLF" : "expected ',' or line end");
    records.push(record);
    record = [];
    if (i >= text.length) return records;
  }
}

/** The export contract's CSV for records of fields (null = NULL). */
export function writeCsv(records) {
  const field = (f) => {
    if (f === null) return "";
    return f === "" || /[",\r\n]/.test(f) ? '"' + f.replaceAll('"', '""') + '"' : f;
  };
  return records.map((r) => r.map(field).join(",") + "\r\n").join("");
}

// ---------------------------------------------------------------------------------
// Rows.

const MAX_SHOWN = 8;
const show = (v) => (v === null ? "NULL" : JSON.stringify(v.length > 60 ? v.slice(0, 57) + "..." : v));

/**
 * Rows of two readers, each already reduced to comparable strings. Returns
 * { ok, unordered, details }: the rows agree in order, or else as multisets
 * (unordered), or not at all; details says where, at most MAX_SHOWN lines of it.
 */
export function compareRows(names, nameA, rowsA, nameB, rowsB) {
  const key = (r) => JSON.stringify(r);
  const details = [];
  const cellDiffs = (a, b, label) => {
    for (let c = 0; c < names.length && details.length < MAX_SHOWN; ++c) {
      if (a[c] !== b[c]) details.push(`${label} column ${names[c]}: ${nameA} ${show(a[c])}, ${nameB} ${show(b[c])}`);
    }
  };
  // Row labels use the first column, usually the key.
  const label = (r, i) => `row ${i + 1} (${names[0]} = ${show(r[0])})`;

  if (rowsA.length === rowsB.length && rowsA.every((r, i) => key(r) === key(rowsB[i]))) {
    return { ok: true, unordered: false, details };
  }
  const counts = new Map();
  for (const r of rowsA) counts.set(key(r), (counts.get(key(r)) ?? 0) + 1);
  for (const r of rowsB) counts.set(key(r), (counts.get(key(r)) ?? 0) - 1);
  if ([...counts.values()].every((n) => n === 0)) {
    const i = rowsA.findIndex((r, i) => key(r) !== key(rowsB[i]));
    details.push(`first row out of order: ${label(rowsA[i], i)} in ${nameA}, ${label(rowsB[i], i)} in ${nameB}`);
    return { ok: true, unordered: true, details };
  }

  if (rowsA.length !== rowsB.length) details.push(`${nameA} has ${rowsA.length} rows, ${nameB} ${rowsB.length}`);
  // Rows one side has and the other lacks; pair them up by first column to show cells.
  const left = new Map(counts);
  const onlyA = [], onlyB = [];
  rowsA.forEach((r, i) => { if (left.get(key(r)) > 0) { left.set(key(r), left.get(key(r)) - 1); onlyA.push([r, i]); } });
  rowsB.forEach((r, i) => { if (left.get(key(r)) < 0) { left.set(key(r), left.get(key(r)) + 1); onlyB.push([r, i]); } });
  const byFirst = new Map();
  for (const e of onlyB) if (!byFirst.has(e[0][0])) byFirst.set(e[0][0], e);
  for (const [r, i] of onlyA) {
    if (details.length >= MAX_SHOWN) break;
    const other = byFirst.get(r[0]);
    if (other) { byFirst.delete(r[0]); cellDiffs(r, other[0], label(r, i) + ","); }
    else details.push(`${label(r, i)} only in ${nameA}`);
  }
  for (const [r, i] of byFirst.values()) {
    if (details.length >= MAX_SHOWN) break;
    details.push(`${label(r, i)} only in ${nameB}`);
  }
  const total = onlyA.length + onlyB.length;
  if (total && details.length >= MAX_SHOWN) details.push(`(${onlyA.length} rows of ${nameA} and ${onlyB.length} of ${nameB} unmatched in all)`);
  return { ok: false, unordered: false, details };
}
