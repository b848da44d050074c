import MDBReader from "mdb-reader";
import { readFileSync, readdirSync } from "node:fs";
const dir="/work/shared/fixtures";
for (const f of readdirSync(dir).filter(f=>f.endsWith(".mdb"))) {
  const r = new MDBReader(readFileSync(dir+"/"+f));
  for (const t of r.getTableNames()) { const tb=r.getTable(t); console.log(f, JSON.stringify(t), tb.rowCount, tb.getData().length, tb.getColumns().map(c=>c.type).join(",")); }
}
