import MDBReader from "mdb-reader";
import { readFileSync } from "node:fs";
const r = new MDBReader(readFileSync("/work/shared/fixtures/jackcess_generated_multipage.mdb"));
const rows = r.getTable("Items").getData();
const lens = {};
for (const row of rows) { const b=row.Body; const k = b===null?'null':b.length; lens[k]=(lens[k]||0)+1; }
console.log(lens);
console.log(rows.filter(r=>r.Body==="").slice(0,3).map(r=>r.ID));
console.log(rows.filter(r=>r.Blob!==null).slice(0,3).map(r=>[r.ID,r.Blob.length]));
console.log(rows.filter(r=>r.Created< new Date(Date.UTC(1899,11,30))).slice(0,5).map(r=>[r.ID,r.Created.toISOString()]));
console.log(rows.filter(r=>r.Uid===null).slice(0,3).map(r=>r.ID));
