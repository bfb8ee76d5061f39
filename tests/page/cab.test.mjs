// The panel's face apart from drawing: the frame a digital gauge shows, how
// far a linear gauge slides, which gauges are previewed and the order the
// elements are drawn in.
import assert from "node:assert/strict";
import { test } from "node:test";
import { digitalFrame, drawingOrder, linearOffset, previewedGauges } from "../../tools/dial/cab.js";

test("a digital gauge shows the value's frame of its strip, none beyond the strip", () => {
  const gauge = { interval: 20 };
  // A strip 200 pixels tall: ten frames of 20, the value choosing one.
  const cases = [[0, { top: 0, height: 20 }], [3, { top: 60, height: 20 }], [3.9, { top: 60, height: 20 }],
    [9, { top: 180, height: 20 }], [10, null], [-1, null], [NaN, null]];
  for (const [value, frame] of cases) assert.deepEqual(digitalFrame(gauge, 200, value), frame, `value ${value}`);
  // A strip that ends in part of a frame: that part is no frame.
  assert.equal(digitalFrame({ interval: 30 }, 100, 3), null);
  assert.deepEqual(digitalFrame({ interval: 30 }, 100, 2), { top: 60, height: 30 });
  // Without an Interval the whole image is one frame.
  assert.deepEqual(digitalFrame({ interval: null }, 64, 0), { top: 0, height: 64 });
  assert.equal(digitalFrame({}, 64, 1), null);
});

test("a linear gauge slides Width pixels along Direction from Minimum to Maximum, held at the ends", () => {
  const gauge = { minimum: 100, maximum: 300, direction: [1, 0], width: 80 };
  const cases = [[100, [0, 0]], [200, [40, 0]], [300, [80, 0]], [50, [0, 0]], [400, [80, 0]]];
  for (const [value, offset] of cases) assert.deepEqual(linearOffset(gauge, value), offset, `value ${value}`);
  assert.deepEqual(linearOffset({ ...gauge, direction: [0, -1] }, 250), [0, -60]);
  assert.deepEqual(linearOffset({ ...gauge, maximum: 100 }, 250), [0, 0], "no range: no slide");
  assert.deepEqual(linearOffset({ minimum: 0, maximum: 10 }, 5), [0, 0], "no Direction or Width");
});

test("gauges with an image and no Function are previewed", () => {
  const image = { src: "data:", width: 8, height: 8 };
  const gauges = [
    { section: "DigitalGauge", line: 1, image },
    { section: "LinearGauge", line: 2, image },
    { section: "DigitalGauge", line: 3, image: null },
    { section: "LinearGauge", line: 4, image, function: "ats1 2 *" },
  ];
  assert.deepEqual(previewedGauges(gauges).map((gauge) => gauge.line), [1, 2]);
  assert.deepEqual(previewedGauges(undefined), []);
});

test("elements are drawn lower Layer first, negative layers too, in file order within a layer", () => {
  const elements = [{ layer: 2, line: 5 }, { layer: -3, line: 20 }, { layer: 0, line: 30 }, { layer: 2, line: 1 },
    { layer: 0, line: 10 }];
  assert.deepEqual(drawingOrder(elements).map((e) => e.line), [20, 10, 30, 1, 5]);
});
