#!/usr/bin/env node
// Reads every user table of every Jet 4 fixture with three readers — `sinov-db export`,
// mdbtools' mdb-export and the npm package mdb-reader — and checks that they agree
// value by value, and that sinov-db refuses the files in fixtures/other/.
//
//   node conformance.mjs [--written] SINOV_DB FIXTURES
//
// SINOV_FIXTURES, when set, replaces FIXTURES. SINOV_DB "-" compares only the two
// outside readers (to check the normalisation in canonical.mjs on its own).
// --written: FIXTURES is a folder of files this project wrote (written.mjs makes it); it
// is used as given, and no files to refuse are expected in it.
// Exit: 0 all agreed, 1 something differed or failed, 77 skipped (no fixtures, or a
// reader missing while CI is unset).
//
// mdbtools is read through mdb-export, not mdb-json: mdb-json writes currency and
// numeric values as bare JSON numbers (JSON.parse turns them into doubles) and leaves
// OLE columns out of its rows, while mdb-export with "-b hex" prints every column as
// text. Its losses (NULL vs empty text, dates before 1899, rounded numbers, Binary cut
// at a zero byte) are hidden one by one in canonical.mjs.

import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import {
  MDB_EXPORT_ARGS, compareRows, fromMdbReader, mdbtoolsViewOfExport, mdbtoolsViewOfRaw, parseCsv,
  writeCsv,
} from "./canonical.mjs";

// What `sinov-db tables` must say about each kind of file it refuses (exit code 1).
const REFUSALS = [
  {
    kind: "Jet 3", file: /^jet3_.*\.mdb$/,
    stderr: "is an Access 97 database; only Access 2000–2003 (.mdb, Jet 4) files are supported",
  },
  { kind: "ACE", file: /\.accdb$/, stderr: /Access 2007|ACE/ },
];
// Jet 4 files in the fixtures folder that sinov-db refuses by design (exit code 1); the
// other two readers are still compared with each other. Drop an entry once sinov-db
// opens such files.
const REFUSED_JET4 = [
  { kind: "database password", file: /with-password\.mdb$/, stderr: "the database has a password" },
];

const SKIP = 77;
const CI = Boolean(process.env.CI);
const CHILD = { encoding: "utf8", maxBuffer: 1 << 30, timeout: 300_000 };

let passed = 0, failed = 0, skipped = 0;
const pass = (msg) => { ++passed; console.log(`PASS ${msg}`); };
const fail = (msg, details = []) => {
  ++failed;
  console.log(`FAIL ${msg}`);
  for (const d of details) console.log(`       ${d}`);
};
const skip = (msg) => { ++skipped; console.log(`SKIP ${msg}`); };
// A reader that cannot be found fails the run on CI and is skipped elsewhere.
const missing = (msg) => (CI ? fail(`${msg} (CI is set, so this fails)`) : skip(msg));

function finish() {
  console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
  process.exit(failed ? 1 : passed === 0 && skipped ? SKIP : 0);
}

// --- arguments and readers -----------------------------------------------------------

const args = process.argv.slice(2);
const written = args[0] === "--written";
const [sinovArg, fixturesArg] = written ? args.slice(1) : args;
if (!sinovArg || (!fixturesArg && (written || !process.env.SINOV_FIXTURES))) {
  console.error("usage: node conformance.mjs [--written] SINOV_DB|- FIXTURES_DIR");
  process.exit(2);
}
const fixtures = path.resolve((!written && process.env.SINOV_FIXTURES) || fixturesArg);
if (!existsSync(fixtures) || !statSync(fixtures).isDirectory()) {
  console.log(`SKIP fixtures folder ${fixtures} not found (set SINOV_FIXTURES)`);
  console.log("0 passed, 0 failed, 1 skipped");
  process.exit(SKIP);
}

let MDBReader;
try {
  ({ default: MDBReader } = await import("mdb-reader"));
} catch (e) {
  const msg = "mdb-reader is not installed in tests/conformance/node_modules: run scripts/setup " +
    `(or "npm ci" in tests/conformance) [${e.code ?? e.message}]`;
  console.log(`${CI ? "FAIL" : "SKIP"} ${msg}`);
  console.log(`0 passed, ${CI ? 1 : 0} failed, ${CI ? 0 : 1} skipped`);
  process.exit(CI ? 1 : SKIP);
}

const sinov = sinovArg === "-" ? null : path.resolve(sinovArg);
if (sinov && !existsSync(sinov)) {
  fail(`sinov-db not found at ${sinov}`);
  finish();
}

const MDB_ENV = { ...process.env, LC_ALL: "C", MDB_ICONV: "UTF-8" };
// Stored times carry no zone. sinov-db runs in an odd zone with daylight saving, so any
// use of local time on its side shows up as a difference.
const SINOV_ENV = { ...process.env, TZ: "SNV+03:30SNVDT,M3.2.0,M11.1.0" };
const haveMdbtools = !spawnSync("mdb-export", ["--version"], CHILD).error;
if (!haveMdbtools) missing("mdbtools' mdb-export not found: comparisons with mdbtools left out");

function run(cmd, args, env) {
  const r = spawnSync(cmd, args, { ...CHILD, env });
  if (r.error) return { ok: false, why: `${cmd}: ${r.error.message}` };
  if (r.status !== 0) {
    const why = `${path.basename(cmd)} ${args.join(" ")} exited ${r.status ?? r.signal}: ${r.stderr.trim()}`;
    return { ok: false, why, r };
  }
  return { ok: true, out: r.stdout, r };
}

const lines = (text) => text.split(/\r?\n/).filter((l) => l !== "");
const sameSet = (a, b) => JSON.stringify([...a].sort()) === JSON.stringify([...b].sort());

// --- per file ------------------------------------------------------------------------

function overflowRows(sinov, file, table) {
  const r = run(sinov, ["schema", file, table], SINOV_ENV);
  if (!r.ok) return { why: r.why };
  const m = /^overflow rows:\s*(\d+)\s*$/m.exec(r.out);
  return m ? { n: Number(m[1]) } : { why: `sinov-db schema printed no "overflow rows: N" line` };
}

function checkTableList(name, file, reader, sinov) {
  const lists = [["mdb-reader", reader.getTableNames()]];
  if (haveMdbtools) {
    const r = run("mdb-tables", ["-1", file], MDB_ENV);
    if (!r.ok) return fail(`${name}: table list`, [r.why]);
    lists.push(["mdbtools", lines(r.out)]);
  }
  if (sinov) {
    const r = run(sinov, ["tables", file], SINOV_ENV);
    if (!r.ok) return fail(`${name}: table list`, [r.why]);
    lists.unshift(["sinov-db", lines(r.out)]);
  }
  const [first, ...rest] = lists;
  const bad = rest.filter(([, l]) => !sameSet(l, first[1]));
  if (bad.length) {
    return fail(`${name}: table list`, [first, ...bad].map(([who, l]) => `${who}: ${JSON.stringify(l)}`));
  }
  pass(`${name}: table list (${first[1].length} tables, ${lists.map(([w]) => w).join(" = ")})`);
}

function checkTable(name, file, reader, table, sinov) {
  const title = `${name} :: ${table}`;
  let columns, readerRows;
  try {
    const t = reader.getTable(table);
    columns = t.getColumns();
    readerRows = t.getData();
  } catch (e) {
    return fail(title, [`mdb-reader: ${e.message}`]);
  }
  const names = columns.map((c) => c.name);
  const types = columns.map((c) => c.type);
  const problems = [];
  let fromReader;
  try {
    fromReader = readerRows.map((row) => columns.map((c) => fromMdbReader(c.type, row[c.name])));
  } catch (e) {
    return fail(title, [`mdb-reader value: ${e.message}`]);
  }

  // sinov-db's rows in export text; mdb-export's as its raw fields.
  let fromSinov = null, fromMdbtools = null;
  if (sinov) {
    const r = run(sinov, ["export", file, table], SINOV_ENV);
    if (!r.ok) problems.push(r.why);
    else {
      try {
        const records = parseCsv(r.out, { strict: true });
        const again = writeCsv(records);
        if (again !== r.out) {
          let at = 0;
          while (again[at] === r.out[at]) ++at;
          problems.push(`sinov-db export: CSV not in the contract's form at character ${at}: ` +
            `${JSON.stringify(r.out.slice(Math.max(0, at - 20), at + 20))}, expected ${JSON.stringify(again.slice(Math.max(0, at - 20), at + 20))}`);
        }
        const [header, ...rows] = records;
        if (JSON.stringify(header) !== JSON.stringify(names)) {
          problems.push(`sinov-db export: header ${JSON.stringify(header)}, columns are ${JSON.stringify(names)}`);
        } else if (rows.some((row) => row.length !== names.length)) {
          problems.push(`sinov-db export: a row has other than ${names.length} fields`);
        } else fromSinov = rows;
      } catch (e) {
        problems.push(`sinov-db export: ${e.message}`);
      }
    }
  }
  if (haveMdbtools) {
    const r = run("mdb-export", [...MDB_EXPORT_ARGS, file, table], MDB_ENV);
    if (!r.ok) problems.push(r.why);
    else {
      try {
        const [header, ...rows] = parseCsv(r.out, { strict: false });
        if (JSON.stringify(header) !== JSON.stringify(names)) {
          problems.push(`mdb-export: header ${JSON.stringify(header)}, columns are ${JSON.stringify(names)}`);
        } else fromMdbtools = rows;
      } catch (e) {
        problems.push(`mdb-export: ${e.message}`);
      }
    }
  }

  const mdbtoolsView = (rows, viewOf) => rows.map((row) => row.map((v, c) => viewOf(types[c], v)));
  const pairs = [];
  if (fromSinov) {
    pairs.push(["sinov-db", fromSinov, "mdb-reader", fromReader]);
    if (fromMdbtools) {
      pairs.push(["sinov-db", mdbtoolsView(fromSinov, mdbtoolsViewOfExport),
        "mdbtools", mdbtoolsView(fromMdbtools, mdbtoolsViewOfRaw)]);
    }
  }
  // The two outside readers against each other: shows whether a difference above is
  // sinov-db's, and keeps the normalisation honest.
  if (fromMdbtools) {
    pairs.push(["mdb-reader", mdbtoolsView(fromReader, mdbtoolsViewOfExport),
      "mdbtools", mdbtoolsView(fromMdbtools, mdbtoolsViewOfRaw)]);
  }

  const notes = [];
  let overflow;
  for (const [nameA, rowsA, nameB, rowsB] of pairs) {
    const res = compareRows(names, nameA, rowsA, nameB, rowsB);
    if (!res.ok) {
      problems.push(`${nameA} vs ${nameB}:`, ...res.details.map((d) => "  " + d));
      continue;
    }
    if (!res.unordered) continue;
    // Moved (overflow) rows sit elsewhere on disk, and readers that scan pages rather
    // than follow the moved-row pointers list them in another place.
    if (sinov) {
      overflow ??= overflowRows(sinov, file, table);
      if (overflow.why) problems.push(`${nameA} vs ${nameB}: rows in another order; ${overflow.why}`);
      else if (overflow.n === 0) problems.push(`${nameA} vs ${nameB}: rows in another order though sinov-db reports no overflow rows`, ...res.details.map((d) => "  " + d));
      else notes.push(`${nameA} vs ${nameB} compared without regard to order (${overflow.n} overflow rows)`);
    } else notes.push(`${nameA} vs ${nameB} compared without regard to order`);
  }

  const summary = `${readerRows.length} rows x ${names.length} columns`;
  if (problems.length) return fail(`${title}: ${summary}`, problems);
  if (!pairs.length) return skip(`${title}: no second reader to compare with`);
  pass(`${title}: ${summary}${notes.length ? "; " + notes.join("; ") : ""}`);
}

function checkFile(file) {
  const name = path.basename(file);
  let reader;
  try {
    reader = new MDBReader(readFileSync(file));
  } catch (e) {
    return fail(`${name}: mdb-reader cannot open it: ${e.message}`);
  }
  const refused = REFUSED_JET4.find((x) => x.file.test(name));
  const compared = refused ? null : sinov;
  if (refused) checkRefusal(name, file, refused);
  checkTableList(name, file, reader, compared);
  for (const table of reader.getTableNames()) checkTable(name, file, reader, table, compared);
}

function checkRefusal(name, file, expect) {
  if (!expect) return fail(`${name}: no expectation in REFUSALS for this file`);
  if (!sinov) return skip(`${name}: refusal not checked without sinov-db`);
  const r = spawnSync(sinov, ["tables", file], { ...CHILD, env: SINOV_ENV });
  if (r.error) return fail(`${name}: ${r.error.message}`);
  const said = r.stderr.trim();
  const saysIt = typeof expect.stderr === "string" ? said.includes(expect.stderr) : expect.stderr.test(said);
  if (r.status !== 1 || !saysIt || r.stdout !== "") {
    return fail(`${name}: ${expect.kind} must be refused`, [
      `exit ${r.status ?? r.signal} (want 1); stdout ${JSON.stringify(r.stdout.slice(0, 200))}`,
      `stderr ${JSON.stringify(said)} (want ${expect.stderr})`,
    ]);
  }
  pass(`${name}: refused (${expect.kind}): ${said.replaceAll(file, "FILE")}`);
}

// --- main ----------------------------------------------------------------------------

const mdbFiles = readdirSync(fixtures).filter((f) => f.toLowerCase().endsWith(".mdb")).sort();
if (!mdbFiles.length) fail(`no .mdb files in ${fixtures}`);
for (const f of mdbFiles) checkFile(path.join(fixtures, f));

const otherDir = path.join(fixtures, "other");
if (written) {
  // Nothing there to refuse.
} else if (existsSync(otherDir)) {
  for (const f of readdirSync(otherDir).sort()) {
    checkRefusal(`other/${f}`, path.join(otherDir, f), REFUSALS.find((x) => x.file.test(f)));
  }
} else skip(`no ${otherDir}: refusals not checked`);

finish();
