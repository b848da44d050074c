#!/usr/bin/env node
// Files this project wrote, read by the outside readers. jet_roundtrip_files makes changed
// copies of the fixtures and the EveryType table (see tests/jet/roundtrip.h); `sinov-db
// create` and `sinov-db import` make the application's database, plain and --indexed, with
// 0, 1 and 100,000 rows; `sinov-db compact` writes each of them, and each fixture, anew. Each file must pass `sinov-db check`, each import must export as it
// went in, and then conformance.mjs --written compares sinov-db, mdbtools and mdb-reader on
// them all.
//
//   node written.mjs SINOV_DB ROUNDTRIP_FILES [FIXTURES]
//
// SINOV_FIXTURES, when set, replaces FIXTURES; without fixtures only new files are made.
// SINOV_KEEP_WRITTEN=1 keeps the folder of written files and prints where it is.
// Exit: 0 all agreed, 1 something failed, 77 skipped (a reader missing while CI is unset).

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseCsv, writeCsv } from "./canonical.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const CHILD = { encoding: "utf8", maxBuffer: 1 << 30, timeout: 300_000 };

const [sinovArg, roundtripArg, fixturesArg] = process.argv.slice(2);
if (!sinovArg || !roundtripArg) {
  console.error("usage: node written.mjs SINOV_DB ROUNDTRIP_FILES [FIXTURES_DIR]");
  process.exit(2);
}
const sinov = path.resolve(sinovArg);
const fixturesGiven = process.env.SINOV_FIXTURES || fixturesArg;
const fixtures = fixturesGiven ? path.resolve(fixturesGiven) : null;

let failed = 0;
const pass = (msg) => console.log(`PASS ${msg}`);
const fail = (msg, details = []) => {
  ++failed;
  console.log(`FAIL ${msg}`);
  for (const d of details) console.log(`       ${d}`);
};

function run(cmd, args, input) {
  const r = spawnSync(cmd, args, { ...CHILD, input });
  if (r.error) return { ok: false, why: `${cmd}: ${r.error.message}` };
  if (r.status !== 0) {
    return { ok: false, why: `${path.basename(cmd)} ${args.join(" ")} exited ${r.status ?? r.signal}: ${(r.stderr + r.stdout).trim()}` };
  }
  return { ok: true, out: r.stdout, err: r.stderr };
}

const dir = mkdtempSync(path.join(tmpdir(), "sinov-written-"));

// --- changed fixtures and the EveryType table ------------------------------------------

{
  const haveFixtures = fixtures && existsSync(fixtures) && statSync(fixtures).isDirectory();
  if (!haveFixtures) console.log(`SKIP fixture copies: no fixtures folder ${fixtures ?? ""} (set SINOV_FIXTURES)`);
  const r = run(path.resolve(roundtripArg), haveFixtures ? [dir, fixtures] : [dir]);
  if (!r.ok) fail("jet_roundtrip_files", [r.why]);
  else for (const line of r.out.split("\n").filter(Boolean)) console.log(`     ${line}`);
}

// --- the application's database made by sinov-db --------------------------------------

// Rows in the form `sinov-db export` writes them, so an import must export unchanged.
const TEXTS = [
  "Ўзбек тили", "Matematika", "O'zbekiston: \"poytaxt\", shahar", "Emoji 😀🎉", "", null,
  "Bir\r\nikki qator", "a,b;c:d", "Тошкент — 2024",
];
const INT32 = [0, 1, -1, 2147483647, -2147483648, null];

function recordsRows(n) {
  const rows = [];
  for (let i = 0; i < n; ++i) {
    rows.push([
      i % 97 === 5 ? null : String(i % 1000 + 1),
      TEXTS[i % TEXTS.length],
      i % 11 === 3 ? (INT32[i % INT32.length] === null ? null : String(INT32[i % INT32.length])) : String(i % 101),
    ]);
  }
  return rows;
}

const memo = "Savol: Quyosh sistemasidagi eng katta sayyora qaysi? 'Yupiter', \"Saturn\"; 😀\r\n".repeat(40);
const ONE_ROW = {
  Tema: [["tema"], ["Tabiatshunoslik — табиат"]],
  Mytable: [
    ["question", "a", "b", "c", "d", "answer", "tema"],
    [memo, "Yer", "Mars", "Yupiter", "", "Yupiter", "Tabiatshunoslik — табиат"],
  ],
  users: [
    ["login", "parol", "firstname", "lastname", "pochta"],
    ["o'qituvchi", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA", "Дилноза", "Karimova", null],
  ],
  records: [["user_id", "tema", "degree"], ["1", "Tabiatshunoslik — табиат", "5"]],
};

// Imports the CSV into FILE's TABLE, then checks that the table exports as the rows went in
// (AutoNumber columns, which the import leaves out, aside).
function importAndCompare(file, table, records) {
  const csvPath = path.join(dir, `${path.basename(file)}.${table}.csv`);
  writeFileSync(csvPath, writeCsv(records));
  const name = `${path.basename(file)} :: ${table}`;
  const r = run(sinov, ["import", file, table, csvPath]);
  rmSync(csvPath);
  if (!r.ok) return fail(`${name}: import`, [r.why]);
  const e = run(sinov, ["export", file, table]);
  if (!e.ok) return fail(`${name}: export`, [e.why]);
  const [header, ...rows] = parseCsv(e.out, { strict: true });
  const [wantHeader, ...want] = records;
  const at = wantHeader.map((h) => header.indexOf(h));
  const got = rows.map((row) => at.map((i) => row[i]));
  const diff = got.length !== want.length ? `${got.length} rows, imported ${want.length}`
    : got.findIndex((row, i) => JSON.stringify(row) !== JSON.stringify(want[i]));
  if (typeof diff === "string" || diff >= 0) {
    const details = typeof diff === "string" ? [diff]
      : [`row ${diff + 1}: exported ${JSON.stringify(got[diff]).slice(0, 200)}`, `imported ${JSON.stringify(want[diff]).slice(0, 200)}`];
    return fail(`${name}: exports other than it was imported`, details);
  }
  pass(`${name}: ${want.length} rows imported and exported unchanged`);
}

const created = [
  ["created_0.mdb", []],
  ["created_1.mdb", Object.entries(ONE_ROW)],
  ["created_100000.mdb", [["records", [["user_id", "tema", "degree"], ...recordsRows(100_000)]]]],
  ["created_demo.mdb", [], "--demo"],
  ["created_indexed_1.mdb", Object.entries(ONE_ROW), "--indexed"],
  ["created_indexed_100000.mdb", [["records", [["user_id", "tema", "degree"], ...recordsRows(100_000)]]], "--indexed"],
  ["created_indexed_demo.mdb", [], "--demo", "--indexed"],
];
for (const [name, imports, ...flags] of created) {
  const file = path.join(dir, name);
  const r = run(sinov, ["create", file, ...flags]);
  if (!r.ok) {
    fail(`${name}: create`, [r.why]);
    continue;
  }
  for (const [table, records] of imports) importAndCompare(file, table, records);
}

// --- sinov's own tables: made by create, and added by upgrade to Access-made files -------

const TOPICS = ["Matematika", "Ўзбек тили", "O'zbek tili", "Fizika — физика", "Kimyo"];
function ownRows(attempts) {
  const options = [["tema", "shuffle_questions", "shuffle_options", "question_count", "minutes", "review"]];
  TOPICS.forEach((t, i) => options.push([t, String(i % 2 === 0), String(i % 3 === 0), String(i * 5), String(i * 10), String(i % 2 === 1)]));
  const tries = [["user_id", "tema", "degree", "questions", "started", "finished", "timed_out", "computer"]];
  const answers = [["attempt_id", "question_id", "position", "chosen", "correct"]];
  for (let i = 0; i < attempts; ++i) {
    const day = String(1 + (i % 28)).padStart(2, "0");
    const minute = String(i % 60).padStart(2, "0");
    tries.push([String(1 + (i % 40)), TOPICS[i % TOPICS.length], String(i % 6), "5",
      `2026-11-${day}T09:${minute}:00`, `2026-11-${day}T09:${minute}:45.250`, String(i % 7 === 0), `SINF-${i % 12}`]);
    for (let k = 1; k <= 5; ++k)
      answers.push([String(i + 1), String(1 + ((i * 5 + k) % 300)), String(k), k % 4 === 0 ? "" : TEXTS[(i + k) % TEXTS.length] ?? "", String((i + k) % 3 === 0)]);
  }
  // Classes named as schools name them, each once whatever its letter case (a unique index).
  const classes = [["name"]];
  const CLASS_NAMES = ["7-A", "7-Б", "9-В", "10-A", "11 «Ғ»", "Ўқувчилар 5-sinf", "8-b"];
  for (const c of CLASS_NAMES) classes.push([c]);
  const members = [["class_id", "user_id"]];
  for (let u = 1; u <= 40; ++u) {
    members.push([String(1 + (u % CLASS_NAMES.length)), String(u)]);
    if (u % 5 === 0) members.push([String(1 + ((u + 1) % CLASS_NAMES.length)), String(u)]);
  }
  const grading = [["tema", "grading", "five", "four", "three"]];
  TOPICS.forEach((t, i) => grading.push([t, String(i % 2 === 0), String(86 - i), String(71 - i), String(56 - i)]));
  const grades = [["attempt_id", "grade"]];
  for (let i = 0; i < attempts; i += 2) grades.push([String(i + 1), String(2 + (i % 4))]);
  return [["sinov_options", options], ["sinov_attempts", tries], ["sinov_answers", answers],
    ["sinov_classes", classes], ["sinov_members", members], ["sinov_grading", grading], ["sinov_grades", grades]];
}
{
  const file = path.join(dir, "created_own_tables.mdb");
  const r = run(sinov, ["create", file, "--demo"]);
  if (!r.ok) fail("created_own_tables.mdb: create", [r.why]);
  else for (const [table, records] of ownRows(2000)) importAndCompare(file, table, records);
}
if (fixtures && existsSync(fixtures)) {
  for (const name of ["emptyJet4.mdb", "testV2000.mdb", "jackcess_template_empty2003.mdb", "indexTestV2000.mdb"]) {
    const from = path.join(fixtures, name);
    if (!existsSync(from)) continue;
    const file = path.join(dir, `upgraded_${name}`);
    writeFileSync(file, readFileSync(from));
    const u = run(sinov, ["upgrade", file]);
    if (!u.ok) {
      fail(`${name}: upgrade`, [u.why]);
      continue;
    }
    pass(`${name}: upgrade: ${u.err.trim().split("\n").join(", ")}`);
    for (const [table, records] of ownRows(50)) importAndCompare(file, table, records);
  }
}

// --- compacted copies of every file above and of the fixtures ---------------------------

{
  const sources = readdirSync(dir).filter((f) => f.endsWith(".mdb")).sort().map((f) => [f, path.join(dir, f)]);
  if (fixtures && existsSync(fixtures))
    for (const f of readdirSync(fixtures).filter((f) => f.endsWith(".mdb")).sort())
      sources.push([`fixture_${f}`, path.join(fixtures, f)]);
  for (const [name, from] of sources) {
    const file = path.join(dir, `compacted_${name}`);
    writeFileSync(file, readFileSync(from));
    const r = run(sinov, ["compact", file]);
    if (r.ok) pass(`${name}: sinov-db compact: ${r.out.trim()}`);
    else if (/has a password/.test(r.why)) {
      console.log(`SKIP ${name}: sinov-db compact: the engine does not open it (a password)`);
      rmSync(file);
    } else fail(`${name}: sinov-db compact`, [r.why]);
  }
}

// --- every file must pass sinov-db check ------------------------------------------------

const files = readdirSync(dir).filter((f) => f.endsWith(".mdb")).sort();
for (const f of files) {
  const r = run(sinov, ["check", path.join(dir, f)]);
  if (!r.ok) fail(`${f}: sinov-db check`, [r.why]);
  else pass(`${f}: sinov-db check: ${r.out.trim().split("\n").at(-1)}`);
}

// --- and read the same in all three readers ----------------------------------------------

const c = spawnSync(process.execPath, [path.join(here, "conformance.mjs"), "--written", sinov, dir], {
  stdio: "inherit", timeout: CHILD.timeout,
});
if (process.env.SINOV_KEEP_WRITTEN) console.log(`written files kept in ${dir}`);
else rmSync(dir, { recursive: true, force: true });

if (failed) {
  console.log(`${failed} failed before the comparison`);
  process.exit(1);
}
process.exit(c.status ?? 1);
