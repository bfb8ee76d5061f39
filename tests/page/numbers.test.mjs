// Numbers on the page: read by the core with the table cell's grammar, and
// written as the shortest text that reads back as the same double.
import assert from "node:assert/strict";
import { test } from "node:test";
import { formatShort, tableNumbers } from "../../tools/dial/numbers.js";
import { newCore } from "./core.mjs";

const numbers = tableNumbers(await newCore());

test("typed text is read as meterctl reads a number", () => {
  const cases = [
    ["40", 40], [" 40\t", 40], ["-2.5", -2.5], ["+.5", 0.5], ["1e3", 1000], ["1E-3", 0.001], ["16.09344", 16.09344],
    ["-0", -0], ["-5e-324", -5e-324], ["1.7976931348623157e308", 1.7976931348623157e308],
    // A no-break space is no white space to C, nor to the plug-in.
    ["\u00a040", null], ["40\u00a0", null],
    ["", null], [" ", null], ["abc", null], ["0x5C", null], ["inf", null], ["nan", null], ["Infinity", null],
    ["1e999", null], ["1e-400", null], ["5e", null], ["4 0", null], ["1d3", null], ["1,5", null], ["40km", null],
  ];
  for (const [text, expected] of cases) assert.ok(Object.is(numbers.parse(text), expected), JSON.stringify(text));
});

test("numbers are written as their shortest text that reads back the same", () => {
  const cases = [[40, "40"], [-0, "-0"], [0.1, "0.1"], [1e21, "1e+21"], [1e-7, "1e-7"], [-5e-324, "-5e-324"],
    [0.30000000000000004, "0.30000000000000004"], [-1.7976931348623157e308, "-1.7976931348623157e+308"]];
  for (const [value, text] of cases) assert.equal(numbers.format(value), text);
  for (const value of [Infinity, -Infinity, NaN]) assert.throws(() => numbers.format(value), /no table text/);
});

test("every finite double's text reads back through the core as the same double", () => {
  // Doubles from random bits: every exponent, subnormals and both zeros.
  const bits = new DataView(new ArrayBuffer(8));
  let state = 1;
  const next = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state;
  };
  let checked = 0;
  while (checked < 20000) {
    bits.setUint32(0, next());
    bits.setUint32(4, next());
    const value = bits.getFloat64(0);
    if (!Number.isFinite(value)) continue;
    const text = numbers.format(value);
    assert.ok(Object.is(numbers.parse(text), value), `${value} written as ${text}`);
    ++checked;
  }
});

test("short numbers for people keep at most the digits asked for", () => {
  assert.equal(formatShort(1.0800000001), "1.08");
  assert.equal(formatShort(-35.6449, 1), "-35.6");
  assert.equal(formatShort(2), "2");
  assert.equal(formatShort(Infinity), "Infinity");
});
