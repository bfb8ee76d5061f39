// Labels proposed from the ones given, a stretch divided evenly, the major
// marks picked out, and the scale's unit turned into the input's exactly.
import assert from "node:assert/strict";
import { test } from "node:test";
import { decimalText, divide, parseDecimal } from "../../tools/dial/decimal.js";
import { divideEvenly, inNeedleOrder, majorMarks, nearestMark, proposeLabel } from "../../tools/dial/labels.js";
import { inputToLabel, labelToInput, scaleUnits } from "../../tools/dial/units.js";
import { valueWriting, withPoint } from "../../tools/dial/points.js";
import { newCore } from "./core.mjs";

test("decimal texts are read and written exactly", () => {
  const cases = [["40", "40"], ["-0.50", "-0.5"], [".25", "0.25"], ["1e3", "1000"], ["1.5E-3", "0.0015"],
    [" 7 ", "7"], ["-0", "0"], ["+3.", "3"], ["1e+21", "1000000000000000000000"]];
  for (const [text, written] of cases) assert.equal(decimalText(parseDecimal(text)), written, text);
  for (const text of ["", ".", "-", "1,5", "0x10", "Infinity", "1e", "4 0"]) assert.equal(parseDecimal(text), null, text);
  const quotient = (a, b) => decimalText(divide(parseDecimal(a), parseDecimal(b)));
  assert.equal(quotient("1", "1024"), "0.0009765625");
  assert.equal(quotient("16.09344", "1.609344"), "10");
  assert.equal(quotient("1", "3"), "0.33333333333333333");
  assert.equal(quotient("-2", "3"), "-0.66666666666666667");
  assert.equal(divide(parseDecimal("1"), parseDecimal("0")), null);
});

test("labels are proposed along the line of the nearest labelled marks", () => {
  const cases = [
    // [labels, index, proposed]
    [["0", "20", null, null], 2, "40"],
    [["0", "20", null, null], 3, "60"],
    [["0", "20", "40", null], 3, "60"],
    [["0", null, null], 1, null],  // one label gives no step
    [[null, null, null], 0, null],
    [["0", "20", "50", null], 3, "80"],  // an edited label sets the step after it
    [["0", null, "20", null, null], 3, "30"],  // minor marks between majors
    [["0", null, null, "30"], 1, "10"],  // between two labelled marks
    [[null, "0.2", "0.3"], 0, "0.1"],  // before the first two, decimals kept exact
    [["160", "140", null], 2, "120"],  // a scale labelled downwards
    [["0", "10", "20", null], 1, "10"],  // the entry's own label is not used
    [["0", "10", null, null], 1, null],
    [["0", "1", null, "x"], 3, "3"],  // text that is no number counts as unlabelled
    [["0", null, null, "1"], 1, "0.33333333333333333"],
  ];
  for (const [labels, index, proposed] of cases) {
    assert.equal(proposeLabel(labels, index), proposed, `${JSON.stringify(labels)} at ${index}`);
  }
});

test("a stretch divided evenly gives even labels at even angles", () => {
  assert.deepEqual(divideEvenly({ label: "0", angle: -90 }, { label: "1", angle: 30 }, 4), [
    { label: "0.25", angle: -60 }, { label: "0.5", angle: -30 }, { label: "0.75", angle: 0 },
  ]);
  assert.deepEqual(divideEvenly({ label: "100", angle: 10 }, { label: "40", angle: -20 }, 3), [
    { label: "80", angle: 0 }, { label: "60", angle: -10 },
  ]);
  assert.deepEqual(divideEvenly({ label: "0", angle: 0 }, { label: "1", angle: 1 }, 1), []);
  assert.deepEqual(divideEvenly({ label: "0", angle: 0 }, { label: "x", angle: 1 }, 2), []);
});

test("the major marks: the finder's word, else the long ones of two lengths, else all", () => {
  const mark = (angle, length, extra = {}) => ({ angle, inner: 180 - length, outer: 180, ...extra });
  const twoLengths = [mark(0, 26), mark(5, 13), mark(10, 26), mark(15, 12.5), mark(20, 25.5)];
  assert.deepEqual(majorMarks(twoLengths).map((m) => m.angle), [0, 10, 20]);
  const oneLength = [mark(0, 20), mark(5, 19), mark(10, 21), mark(15, 20)];
  assert.deepEqual(majorMarks(oneLength), oneLength);
  const told = [mark(0, 26, { major: false }), mark(5, 13, { major: true })];
  assert.deepEqual(majorMarks(told).map((m) => m.angle), [5]);
  // One long mark among short ones is no scale of majors.
  const oneLong = [mark(0, 26), mark(5, 13), mark(10, 13)];
  assert.deepEqual(majorMarks(oneLong), oneLong);
  assert.equal(nearestMark(twoLengths, 9.2, 1).angle, 10);
  // The finder gives the major marks first; the needle's order interleaves them.
  const majorsFirst = [mark(10, 26), mark(0, 26), mark(5, 13)];
  assert.deepEqual(inNeedleOrder(majorsFirst, 1).map((m) => m.angle), [0, 5, 10]);
  assert.deepEqual(inNeedleOrder(majorsFirst, -1).map((m) => m.angle), [10, 5, 0]);
  assert.deepEqual(majorsFirst.map((m) => m.angle), [10, 0, 5], "the marks given stay as they were");
  assert.equal(nearestMark(twoLengths, 7.5, 1), null);
});

test("a label in the scale's unit becomes the input exactly", () => {
  const factor = (input, unit) => scaleUnits(input).find((entry) => entry.unit === unit).factor;
  assert.equal(scaleUnits("km/h")[0].unit, "km/h");
  assert.deepEqual(scaleUnits("A"), [{ unit: "A", factor: "1" }]);
  const cases = [
    ["km/h", "mph", "10", "16.09344"], ["km/h", "mph", "70", "112.65408"], ["km/h", "mph", "9", "14.484096"], ["km/h", "km/h", "40", "40"],
    ["kPa", "bar", "4.9", "490"], ["kPa", "kgf/cm2", "5", "490.3325"], ["kPa", "psi", "100", "689.4757293168"],
    ["kPa", "MPa", "0.35", "350"], ["km/h", "m/s", "2.5", "9"],
  ];
  for (const [input, unit, label, expected] of cases) {
    assert.equal(labelToInput(label, factor(input, unit)), expected, `${label} ${unit}`);
    assert.equal(inputToLabel(Number(expected), factor(input, unit)), label.replace(/^0\./, "0."));
  }
  assert.equal(labelToInput("ten", "1.609344"), null);
  // In doubles the product misses: 9 * 1.609344 is not 14.484096.
  assert.notEqual(9 * 1.609344, 14.484096);
});

test("mph labels on a km/h input get the value that shows the mark, as check advises", async () => {
  // An mph scale whose marks every 10 mph sit at 30 panel units apart: at
  // several of them the plug-in, reading the input as float32, would show
  // the integer one less.
  const core = await newCore();
  let points = [];
  const advised = [];
  for (let mph = 0; mph <= 100; mph += 10) {
    const key = Number(labelToInput(String(mph), "1.609344"));
    const target = 3 * mph;
    const { value } = valueWriting(core, points, key, target);
    points = withPoint(points, key, value);
    core.setPoints(points);
    if (value !== target) advised.push([mph, value]);
  }
  core.setPoints(points);
  for (const [key, value] of points) {
    assert.equal(core.panelValue(key), Math.trunc(value), `the point at ${key} shows its mark`);
  }
  assert.ok(advised.length > 0, "some marks need the half-unit value");
  for (const [, value] of advised) assert.equal(value % 1, 0.5);
});
