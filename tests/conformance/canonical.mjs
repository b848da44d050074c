// Turns what each reader prints or returns into one comparable form: the text that
// `sinov-db export` writes for the value (its CSV contract), plus the "views" that hide
// what a given outside reader cannot show. Kept apart from the driver so the number,
// date and CSV rules can be checked on their own (canonical.test.mjs).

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

/** Exact decimal digits of a finite non-zero float32 magnitude, and the exponent of the first. */
function exactFloatDigits(f) {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, f);
  const bits = view.getUint32(0) & 0x7fffffff;
  const biased = bits >>> 23;
  let mant = BigInt(bits & 0x7fffff);
  if (biased) mant |= 1n << 23n;
  const e2 = (biased || 1) - 150;
  const [num, scale] = e2 >= 0 ? [mant << BigInt(e2), 0] : [mant * 5n ** BigInt(-e2), -e2];
  const s = num.toString();
  return { s, exp10: s.length - 1 - scale };
}

/** Shortest round-trip text of a 32-bit float, as std::to_chars(float). */
export function floatText(x) {
  const f = Math.fround(x);
  if (!Number.isFinite(f)) throw new Error(`non-finite float ${x}`);
  if (f === 0) return Object.is(f, -0) ? "-0" : "0";
  // JS has no float32 printer, so round the exact value to 1, 2, ... digits (half to
  // even, as to_chars breaks ties) until it reads back as the same float. The decimals
  // that read back to f form an interval around it, so the nearest one of each length
  // is the one to try.
  const mag = Math.abs(f);
  const { s, exp10 } = exactFloatDigits(mag);
  for (let p = 1; p <= 9; ++p) {
    let head = s.slice(0, p).padEnd(p, "0");
    let e = exp10;
    const next = s[p] ?? "0";
    const beyondHalf = /[1-9]/.test(s.slice(p + 1));
    const up = next > "5" || (next === "5" && (beyondHalf || Number(head.at(-1)) % 2 === 1));
    if (up) {
      head = (BigInt(head) + 1n).toString();
      if (head.length > p) { head = head.slice(0, p); ++e; }
    }
    if (Math.fround(Number(`${head}e${e - p + 1}`)) === mag) {
      return layout(f < 0, head.replace(/0+$/, "") || "0", e, mag);
    }
  }
  throw new Error(`no round-trip text for float ${f}`);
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
// Column types as mdb-reader names them; every fixture column is one of these.

export const TYPES = [
  "boolean", "byte", "integer", "long", "currency", "float", "double", "datetime",
  "binary", "text", "ole", "memo", "repid", "numeric",
];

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

// mdbtools formats any date double below 0 (and above 1e6) from a zeroed struct tm,
// i.e. as "1900-01-00T00:00:00". Days on 1899-12-30 are ambiguous in the export text
// (-0.25 and 0.25 are both 06:00 that day), so they share the token too.
const MDBTOOLS_NO_DATE = "<date before 1899-12-31>";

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
    case "float": return String(Number(Math.fround(Number(c)).toPrecision(8)));
    case "double": return String(Number(Number(c).toPrecision(16)));
    case "datetime": {
      if (c < "1899-12-31") return MDBTOOLS_NO_DATE;
      // mdbtools rounds the time of day to whole seconds.
      const ms = wallClockMs(c);
      return Number.isNaN(ms) ? c : wallClockText(Math.round(ms / 1000) * 1000);
    }
    // mdbtools prints GUIDs as "{XXXXXXXX-XXXX-XXXX-XXXXXXXXXXXXXXXX}" (one dash short).
    case "repid": return c.replace(/[{}-]/g, "");
    default: return c;
  }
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
    throw new Error(`CSV: ${what} at byte ${i} (line ${line})`);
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
