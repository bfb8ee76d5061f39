// A table's changes point by point, and the file's changes taken into the
// page's points.
import assert from "node:assert/strict";
import { test } from "node:test";
import { pointChanges, sameBytes, takeChanges } from "../../tools/dial/table_changes.js";

test("the changes between two tables: added, removed and changed points in key order, 0 and -0 one key", () => {
  const cases = [
    [[], [], []],
    [[[0, 0], [10, 22]], [[0, 0], [10, 22]], []],
    [[[0, 0]], [[0, 0], [40, 92]], [{ key: 40, before: null, after: 92 }]],
    [[[0, 0], [40, 92]], [[0, 0]], [{ key: 40, before: 92, after: null }]],
    [[[-0, 1]], [[0, 1]], []],
    [[[0, 0], [40, 92]], [[0, 0], [40, 95]], [{ key: 40, before: 92, after: 95 }]],
    // A mix, the ends of both lists included.
    [[[-5, 1], [0, 0], [20, 45], [100, 190]], [[0, 2], [10, 22], [20, 45], [120, 214]], [
      { key: -5, before: 1, after: null }, { key: 0, before: 0, after: 2 }, { key: 10, before: null, after: 22 },
      { key: 100, before: 190, after: null }, { key: 120, before: null, after: 214 },
    ]],
    [[], [[1, 1], [2, 2]], [{ key: 1, before: null, after: 1 }, { key: 2, before: null, after: 2 }]],
  ];
  for (const [before, after, changes] of cases) {
    assert.deepEqual(pointChanges(before, after), changes, JSON.stringify([before, after]));
  }
});

test("the file's changes taken into the page's points: the page's own points stay, the file wins where both changed",
  () => {
    const base = [[0, 0], [20, 45], [40, 92], [60, 130]];
    // The file: 40 changed (meterctl point), 60 removed, 80 added.
    const file = [[0, 0], [20, 45], [40, 95], [80, 162]];
    // The page: 10 added, 20 and 40 changed, 60 kept.
    const page = [[0, 0], [10, 22], [20, 46], [40, 93], [60, 130]];
    assert.deepEqual(takeChanges(base, file, page), [[0, 0], [10, 22], [20, 46], [40, 95], [80, 162]]);
    assert.deepEqual(takeChanges(base, base, page), page, "an unchanged file changes nothing");
    assert.deepEqual(takeChanges(base, file, base), file, "unchanged page points become the file's");
  });

test("bytes are the same only byte for byte; no file is only the same as no file", () => {
  const bytes = (text) => new TextEncoder().encode(text);
  assert.equal(sameBytes(bytes("0,0\r\n"), bytes("0,0\r\n")), true);
  assert.equal(sameBytes(bytes("0,0\r\n"), bytes("0,0\n")), false);
  assert.equal(sameBytes(bytes("0,0"), bytes("0,1")), false);
  assert.equal(sameBytes(null, null), true);
  assert.equal(sameBytes(null, bytes("")), false);
  assert.equal(sameBytes(bytes(""), null), false);
});
