// Checks the normalisation rules the conformance test relies on, without any reader:
// a wrong rule here would make the readers "agree" on wrong values or differ on right ones.
//   node --test tests/conformance/

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  compareRows, doubleText, floatText, fromMdbReader, jetDateText, mdbReaderDateText, mdbtoolsViewOfExport,
  mdbtoolsViewOfRaw, parseCsv, wallClockMs, wallClockText, writeCsv,
} from "./canonical.mjs";

const floatFromBits = (bits) => {
  const v = new DataView(new ArrayBuffer(4));
  v.setUint32(0, bits);
  return v.getFloat32(0);
};

describe("numbers print as std::to_chars does", () => {
  // Expected texts were printed by libstdc++'s std::to_chars.
  const doubles = [
    [0, "0"], [-0, "-0"], [0.1, "0.1"], [0.3, "0.3"], [-3.5, "-3.5"], [-998.75, "-998.75"],
    [1200, "1200"], [123456, "123456"], [1e5, "1e+05"], [1e16, "1e+16"], [1e20, "1e+20"],
    [1e-4, "1e-04"], [0.001, "0.001"], [2.5e-7, "2.5e-07"], [5e-324, "5e-324"],
    [1.7976931348623157e308, "1.7976931348623157e+308"],
    // fixed notation writes an integer's exact digits, not shortest digits and zeros
    [-101500272243618624, "-101500272243618624"],
  ];
  for (const [value, text] of doubles) {
    test(`double ${text}`, () => assert.equal(doubleText(value), text));
  }

  const floats = [
    [0.1, "0.1"], [0.3, "0.3"], [1 / 7, "0.14285715"], [16777217, "16777216"], [100000, "1e+05"],
    [-2.5e-7, "-2.5e-07"], [floatFromBits(0x7f7fffff), "3.4028235e+38"], [floatFromBits(1), "1e-45"],
    [floatFromBits(0x51e5f4c9), "123456790528"],
    // 1347419.25: .2 and .3 are equally near and both read back; the even digit wins
    [floatFromBits(0x49a47ada), "1347419.2"],
  ];
  for (const [value, text] of floats) {
    test(`float ${text}`, () => assert.equal(floatText(value), text));
  }
});

describe("dates", () => {
  const cases = [
    [0, "1899-12-30T00:00:00"],
    [1.5, "1899-12-31T12:00:00"],
    [-0.25, "1899-12-30T06:00:00"], // day 0 counted back, time still forward
    [-497.25, "1898-08-20T06:00:00"],
    [-1.75, "1899-12-29T18:00:00"],
    [36526 + 0.5 / 86400, "2000-01-01T00:00:00.500"],
    [36526 + 0.0004 / 86400, "2000-01-01T00:00:00"], // rounds to no milliseconds
    [2958465.999988426, "9999-12-31T23:59:59"],
    [-657434, "0100-01-01T00:00:00"],
  ];
  for (const [td, text] of cases) {
    test(`Jet ${td} is ${text}`, () => assert.equal(jetDateText(td), text));
    test(`mdb-reader's Date for ${td} is undone to ${text}`, () => {
      // how mdb-reader builds its Date from the stored double
      const fromReader = new Date(Math.round((td - 25569) * 86400 * 1000));
      assert.equal(mdbReaderDateText(fromReader), text);
    });
    test(`${text} reads back`, () => assert.equal(wallClockText(wallClockMs(text)), text));
  }
  test("malformed date text is NaN", () => assert.ok(Number.isNaN(wallClockMs("1998-07-25 00:00:37"))));
});

describe("mdb-reader values", () => {
  const cases = [
    ["repid", "8361b330-eed8-a922-eac8-0777d545798e", "{8361B330-EED8-A922-EAC8-0777D545798E}"],
    ["binary", Buffer.from([0xd6, 0x00, 0x20]), "d60020"],
    ["ole", Buffer.alloc(0), ""],
    ["boolean", false, "false"],
    ["integer", -1499, "-1499"],
    ["float", 0.1428571492433548, "0.14285715"],
    ["currency", "-12.3400", "-12.3400"],
    ["text", "", ""],
    ["memo", null, null],
  ];
  for (const [type, value, text] of cases) {
    test(`${type} ${JSON.stringify(text)}`, () => assert.equal(fromMdbReader(type, value), text));
  }
  test("an unknown type is an error, not a silent pass", () => {
    assert.throws(() => fromMdbReader("complex", []), /complex/);
  });
});

describe("what mdb-export can show", () => {
  // [type, export text, mdb-export field, same value?]
  const cases = [
    ["text", "", "", true],
    ["text", null, "", true],
    ["memo", "a😀b", "a??b", true],
    ["text", "a", "b", false],
    ["boolean", "true", "1", true],
    ["boolean", "false", "1", false],
    ["float", "0.14285715", "0.14285715", true],
    ["float", "0.2857143", "0.2857143", true],
    ["float", "1347419.2", "1347419.2", true],
    ["float", "1347419.2", "1347419.4", false],
    ["double", "0.1", "0.1", true],
    ["double", "0.30000000000000004", "0.3", true], // %.16g cannot show the last digit
    ["double", "0.3000000000000001", "0.3", false],
    ["datetime", "1998-07-25T00:00:37", "1998-07-25T00:00:37", true],
    ["datetime", "1998-07-25T00:00:37.500", "1998-07-25T00:00:38", true],
    ["datetime", "1998-07-25T00:00:37", "1998-07-25T00:00:38", false],
    ["datetime", "1898-08-20T06:00:00", "1900-01-00T00:00:00", true],
    ["datetime", "1899-12-30T06:00:00", "1899-12-30T06:00:00", true],
    ["datetime", "1900-01-01T00:00:00", "1900-01-00T00:00:00", false],
    ["datetime", "5000-01-01T00:00:00", "1900-01-00T00:00:00", true], // beyond 1e6 days
    ["repid", "{8361B330-EED8-A922-EAC8-0777D545798E}",
      Buffer.from("{8361B330-EED8-A922-EAC80777D545798E}").toString("hex").toUpperCase(), true],
    ["binary", "4fbf29d0d3807b006f8c", "4FBF29D0D3807B", true], // cut at the zero byte
    ["binary", "4fbf29d0d3807b006f8c", "4FBF29D0D380", false],
    ["ole", "00ff", "00FF", true],
    ["ole", "00ff", "", false],
    ["numeric", "-97.0097", "-97.0097", true],
  ];
  for (const [type, text, raw, same] of cases) {
    test(`${type} ${JSON.stringify(text)} ${same ? "=" : "≠"} ${JSON.stringify(raw)}`, () => {
      const equal = mdbtoolsViewOfExport(type, text) === mdbtoolsViewOfRaw(type, raw);
      assert.equal(equal, same);
    });
  }
});

describe("CSV", () => {
  const good = [
    // [text, records] — strict form, as the export writes it
    ["", []],
    ["a,b\r\n", [["a", "b"]]],
    ['"",\r\n', [["", null]]],
    [',\r\n', [[null, null]]],
    ['"x,""y""\r\nz",1\r\n2,\r\n', [['x,"y"\r\nz', "1"], ["2", null]]],
    ['"a\nb"\r\n', [["a\nb"]]],
  ];
  for (const [text, records] of good) {
    test(`reads ${JSON.stringify(text)}`, () => assert.deepEqual(parseCsv(text, { strict: true }), records));
    test(`writes ${JSON.stringify(text)}`, () => assert.equal(writeCsv(records), text));
  }

  const bad = [
    ["a,b\n", /CRLF/],
    ["a,b", /does not end in CRLF/],
    ['a"b\r\n', /quote inside/],
    ['"ab\r\n', /unterminated/],
    ['"a"b\r\n', /expected/],
  ];
  for (const [text, message] of bad) {
    test(`refuses ${JSON.stringify(text)}`, () => assert.throws(() => parseCsv(text, { strict: true }), message));
  }

  test("LF ends a record outside strict mode (mdb-export)", () => {
    assert.deepEqual(parseCsv('a,"b\r\nc"\nd,\n', { strict: false }), [["a", "b\r\nc"], ["d", null]]);
  });
  test("writing quotes only what needs it", () => {
    assert.equal(writeCsv([["1", " a ", "x\ry", ""]]), '1, a ,"x\ry",""\r\n');
  });
});

describe("rows", () => {
  const names = ["ID", "Name"];
  const rows = [["1", "a"], ["2", "b"], ["3", null]];
  // [case, other side, ok, unordered, a detail that must be reported]
  const cases = [
    ["same rows, same order", [["1", "a"], ["2", "b"], ["3", null]], true, false, null],
    ["same rows, other order", [["2", "b"], ["1", "a"], ["3", null]], true, true, /out of order/],
    ["a cell differs", [["1", "a"], ["2", "B"], ["3", null]], false, false, /ID = "2".*Name: x "b", y "B"/],
    ["NULL is not empty text", [["1", "a"], ["2", "b"], ["3", ""]], false, false, /Name: x NULL, y ""/],
    ["a row missing", [["1", "a"], ["3", null]], false, false, /x has 3 rows, y 2/],
    ["a row twice", [["1", "a"], ["2", "b"], ["3", null], ["1", "a"]], false, false, /only in y/],
  ];
  for (const [what, other, ok, unordered, detail] of cases) {
    test(what, () => {
      const res = compareRows(names, "x", rows, "y", other);
      assert.equal(res.ok, ok);
      assert.equal(res.unordered, unordered);
      if (detail) assert.match(res.details.join("\n"), detail);
    });
  }
});
