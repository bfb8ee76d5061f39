// The points, their history, and the value a point needs for the plug-in to
// write a panel value, through the core.
import assert from "node:assert/strict";
import { test } from "node:test";
import { PointHistory, readPoints, tableText, valueWriting, withPoint } from "../../tools/dial/points.js";
import { newCore } from "./core.mjs";

test("a point is added in key order, or replaces the point of its key (0 and -0 are one)", () => {
  const points = readPoints([["20", "45"], ["0", "0"], ["10", "20"]]);
  assert.deepEqual(points, [[0, 0], [10, 20], [20, 45]]);
  assert.deepEqual(withPoint(points, 15, 30), [[0, 0], [10, 20], [15, 30], [20, 45]]);
  assert.deepEqual(withPoint(points, 10, 25), [[0, 0], [10, 25], [20, 45]]);
  assert.deepEqual(withPoint(points, -0, 1), [[-0, 1], [10, 20], [20, 45]]);
  assert.deepEqual(points, [[0, 0], [10, 20], [20, 45]], "the points given stay as they were");
});

test("the table's text is the header and a line per point, each ending in CR LF", () => {
  const format = (value) => (Object.is(value, -0) ? "-0" : String(value));
  assert.equal(tableText([[-0, 1e21], [16.09344, 30.5]], "# speed (km/h), panel value", format),
    "# speed (km/h), panel value\r\n-0,1e+21\r\n16.09344,30.5\r\n");
  assert.equal(tableText([], "# none", format), "# none\r\n");
});

test("every change is one undo step, a gesture's changes one step, undo and redo walk them", () => {
  const heard = [];
  const history = new PointHistory([[0, 0]], (points) => heard.push(points));
  history.change([[0, 0], [10, 20]]);
  history.beginGesture();
  history.change([[0, 0], [10, 21]]);
  history.change([[0, 0], [10, 22]]);
  history.endGesture();
  assert.deepEqual(history.points, [[0, 0], [10, 22]]);
  assert.ok(history.undo());
  assert.deepEqual(history.points, [[0, 0], [10, 20]], "the whole drag undone at once");
  assert.ok(history.undo());
  assert.deepEqual(history.points, [[0, 0]]);
  assert.equal(history.undo(), false);
  assert.ok(history.redo());
  assert.deepEqual(history.points, [[0, 0], [10, 20]]);
  history.change([[0, 0], [10, 30]]);
  assert.equal(history.canRedo, false, "a change after undo drops the redo steps");
  // A cancelled gesture takes its changes back and leaves no step.
  history.beginGesture();
  history.change([[0, 0], [10, 99]]);
  history.cancelGesture();
  assert.deepEqual(history.points, [[0, 0], [10, 30]]);
  history.beginGesture();
  history.endGesture();
  // A change to the same points (a mark's point confirmed) makes no step.
  history.change([[0, 0], [10, 30]]);
  history.beginGesture();
  history.change([[0, 0], [10, 31]]);
  history.change([[0, 0], [10, 30]]);
  history.endGesture();
  assert.ok(history.undo());
  assert.deepEqual(history.points, [[0, 0], [10, 20]], "an unmoved gesture made no step");
  assert.deepEqual(heard.at(-1), history.points, "every change heard");
});

// A core that counts how often its whole table is set.
async function countingCore() {
  const core = await newCore();
  const counted = { ...core, builds: 0 };
  counted.setPoints = (points) => {
    ++counted.builds;
    core.setPoints(points);
  };
  return counted;
}

test("the value for a label that float32 cannot hold writes the clicked panel value, the table set never", async () => {
  const core = await countingCore();
  const points = [[0, 0], [100, 250]];
  core.setPoints(points);
  core.builds = 0;
  const cases = [
    // key, target, value, what target itself writes
    [16.09344, 30, 30.5, 29],
    [20, 45, 45, 45],
    [100, 250, 250, 250],
    [50, -7, -7, -7],
  ];
  for (const [key, target, value, targetWrites] of cases) {
    core.setPoints(points);
    const found = valueWriting(core, points, key, target);
    assert.deepEqual(found, { value, targetWrites }, `key ${key}`);
    core.setPoints(withPoint(points, key, found.value));
    assert.equal(core.panelValue(key), target, `key ${key}`);
  }
  assert.equal(core.builds, 2 * cases.length, "valueWriting itself never sets the whole table");
  // A lone point is the target itself.
  assert.deepEqual(valueWriting(core, [], 5, 12), { value: 12, targetWrites: 12 });
});

test("a table file's bytes are read into points as the plug-in reads them, the core's own table untouched", async () => {
  const core = await newCore();
  core.setPoints([[0, 0], [100, 250]]);
  const bytes = (text) => new TextEncoder().encode(text);
  const cases = [
    ["# speed, value\r\n0,0\r\n40,92\r\n", [[0, 0], [40, 92]]],
    ["160,250\n0,0\n40,92\n", [[0, 0], [40, 92], [160, 250]]],
    ["10,1\n10,2\n", [[10, 2]]],
    ["40,92,95\n", [[40, 95]]],
    ["", []],
    ["0,0\n\u001a40,92\n", [[0, 0]]],
  ];
  for (const [text, points] of cases) assert.deepEqual(core.tablePoints(bytes(text)), points, JSON.stringify(text));
  assert.equal(core.panelValue(50), 125);
});
