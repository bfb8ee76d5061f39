// The panel's face apart from drawing: the value each subject gives and the
// digit a digit subject picks, the frame a digital number shows, the sector
// a digital gauge fills, how far a linear gauge's texture slides, and the
// order the elements are drawn in.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  digitalNumberFrame, drawingOrder, drawnGauges, linearShift, quantityValue, roundHalfEven, sectorAngles, shownValue,
  subjectKey, textureOffset,
} from "../../tools/dial/cab.js";

test("a subject reads a slot or one of the simulator's quantities", () => {
  const cases = [
    [{ subject: "ats20", slot: 20 }, "slot:20"], [{ subject: "ats020d1", slot: 20, digit: 1 }, "slot:20"],
    [{ subject: "ats[1]", slot: 0 }, "slot:0"], [{ subject: "ats300", slot: 300 }, null],
    [{ subject: "ats-1", slot: -1 }, null], [{ subject: "KMPH", slot: null }, "quantity:kmph"],
    [{ subject: "bcd1", slot: null }, "quantity:bc"], [{ subject: "sap", slot: null }, null],
    [{ subject: "", slot: null }, null],
  ];
  for (const [element, key] of cases) assert.equal(subjectKey(element), key, element.subject);
  const vehicle = { speed: -72, current: -150, bc: 300, bp: 370, er: 371, mr: 800 };
  const quantities = [["kmph", 72], ["mph", 72 / 1.609344], ["am", -150], ["bc", 300], ["bp", 370], ["er", 371],
    ["mr", 800]];
  for (const [name, value] of quantities) assert.equal(quantityValue(`quantity:${name}`, vehicle), value, name);
});

test("a digit subject shows one decimal digit, 10 above the number's leading digit", () => {
  const cases = [
    [0, 0, 0], [7, 0, 7], [1234, 0, 4], [1234, 1, 3], [1234, 2, 2], [1234, 3, 1], [1234, 4, 10], [9, 1, 10],
    [10, 1, 1], [100, 1, 0], [99, 2, 10], [100, 2, 1], [45.7, 0, 5], [45.7, 1, 4], [0, 1, 10], [-3, 1, 10],
    [-3, 0, -3], [2147483647, 9, 2],
  ];
  for (const [value, digit, shown] of cases) assert.equal(shownValue(value, digit), shown, `${value} d${digit}`);
  assert.equal(shownValue(1234, null), 1234, "no digit: the value");
});

test("values are rounded to whole numbers halves to even", () => {
  const cases = [[2.5, 2], [3.5, 4], [-2.5, -2], [-3.5, -4], [2.4, 2], [2.6, 3], [0.5, 0], [1.5, 2], [7, 7]];
  for (const [value, rounded] of cases) assert.equal(roundHalfEven(value), rounded, `${value}`);
});

test("a digital number shows the value's frame of its strip, none beyond it or without an Interval", () => {
  const number = { interval: 20 };
  // A strip 200 pixels tall: ten frames of 20, the value rounded choosing one.
  const cases = [[0, 0], [3, 60], [3.4, 60], [3.5, 80], [2.5, 40], [9, 180], [9.5, null], [10, null], [-0.4, 0],
    [-0.6, null], [NaN, null]];
  for (const [value, top] of cases) {
    assert.deepEqual(digitalNumberFrame(number, 200, value), top === null ? null : { top, height: 20 }, `${value}`);
  }
  assert.equal(digitalNumberFrame({ interval: 30 }, 100, 3), null, "a part of a frame is no frame");
  assert.deepEqual(digitalNumberFrame({ interval: 30 }, 100, 2), { top: 60, height: 30 });
  for (const interval of [null, 0, -20]) assert.equal(digitalNumberFrame({ interval }, 64, 0), null, `${interval}`);
});

test("a digital gauge fills the sector from InitialAngle to the value's angle, its value stepped", () => {
  const gauge = { radius: 24, initialAngle: -90, lastAngle: 90, minimum: 0, maximum: 250, step: 0 };
  const cases = [
    [gauge, 125, { from: -90, to: 0 }], [gauge, 0, { from: -90, to: -90 }], [gauge, 300, { from: -90, to: 126 }],
    [gauge, -50, { from: -90, to: -126 }], [{ ...gauge, step: 1 }, 125.9, { from: -90, to: 0 }],
    [{ ...gauge, step: 50 }, 149, { from: -90, to: -18 }], [{ ...gauge, radius: -24 }, 125, { from: -90, to: 0 }],
    [{ ...gauge, radius: 0 }, 125, null], [{ ...gauge, maximum: 0 }, 125, null],
    [{ radius: 5, initialAngle: -120, lastAngle: 120, minimum: 0, maximum: 1000, step: 0 }, 500, { from: -120, to: 0 }],
  ];
  for (const [each, value, sector] of cases) assert.deepEqual(sectorAngles(each, value), sector, JSON.stringify(each));
});

test("a linear gauge's texture slides by (v - max(Minimum, 0)) f / (Maximum - Minimum), f = 1 - Width / width", () => {
  const gauge = { minimum: 0, maximum: 100, width: 40 };
  // An image 80 wide: f = 0.5.
  const cases = [
    [gauge, 50, 0.25], [gauge, 0, 0], [gauge, -10, 0], [gauge, 100, 0.5], [gauge, 150, 0.5],
    [{ ...gauge, width: 0 }, 50, 0.5], [{ ...gauge, width: 0 }, 100, 1],
    [{ minimum: -10, maximum: 10, width: 0 }, 5, 0.25], [{ minimum: -10, maximum: 10, width: 0 }, -5, -0.25],
    [{ minimum: 20, maximum: 60, width: 40 }, 40, 0.25],
    // Without Minimum and Maximum (both 0): 0 up to 0, f above.
    [{ minimum: 0, maximum: 0, width: 40 }, 0, 0], [{ minimum: 0, maximum: 0, width: 40 }, 5, 0.5],
    [{ minimum: 10, maximum: 5, width: 0 }, 7, null],
  ];
  for (const [each, value, shift] of cases) assert.equal(linearShift(each, 80, value), shift, JSON.stringify([each, value]));
});

test("the texture's offset follows Direction, a fraction of the image's size, wrapped into it", () => {
  const cases = [
    [[1, 0], 0.25, [20, 0]], [[-1, 0], 0.25, [60, 0]], [[0, 1], 0.25, [0, 5]], [[0, -1], 0.25, [0, 15]],
    [[1, 1], 0.5, [40, 10]], [[1, 0], 1, [0, 0]], [[1, 0], 1.25, [20, 0]], [undefined, 0.5, [40, 0]],
  ];
  for (const [direction, shift, offset] of cases) {
    assert.deepEqual(textureOffset(direction, shift, 80, 20), offset, JSON.stringify([direction, shift]));
  }
});

test("elements are drawn lower Layer first, the background at 0 before its layer, file order within a layer", () => {
  const elements = [{ layer: 2, line: 5 }, { layer: -3, line: 20 }, { layer: 0, line: 30 }, { layer: 2, line: 1 },
    { layer: 0, line: 10 }, { background: true, layer: 0 }, { layer: -1, line: 2 }];
  assert.deepEqual(drawingOrder(elements).map((e) => (e.background ? "background" : e.line)),
    [20, 2, "background", 10, 30, 1, 5]);
});

test("elements with a Function are not drawn: their value is not the subject's", () => {
  const gauges = [{ line: 1 }, { line: 2, function: "ats1 2 *" }, { line: 3, function: "" }];
  assert.deepEqual(drawnGauges(gauges).map((gauge) => gauge.line), [1, 3]);
  assert.deepEqual(drawnGauges(undefined), []);
});
