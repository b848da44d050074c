import MDBReader from "mdb-reader";
import { readFileSync } from "node:fs";
const [file, table, n] = process.argv.slice(2);
const r = new MDBReader(readFileSync(file));
if (!table) { console.log(r.getTableNames()); process.exit(0); }
const t = r.getTable(table);
console.log(t.getColumns().map(c => [c.name, c.type, c.size, c.precision, c.scale, c.fixedLength]));
const rows = t.getData();
for (const row of rows.slice(0, +(n ?? 3))) {
  for (const [k, v] of Object.entries(row)) {
    let s = v;
    if (Buffer.isBuffer(v)) s = "Buffer(" + v.length + ") " + v.toString("hex").slice(0, 60);
    else if (typeof v === "string" && v.length > 80) s = "str(" + v.length + ") " + JSON.stringify(v.slice(0, 60));
    else if (v instanceof Date) s = "Date " + v.toISOString();
    else s = JSON.stringify(v);
    console.log(" ", k, typeof v, s);
  }
}
