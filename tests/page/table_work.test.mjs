// Each meter's table as the page works on it: its own points and undo
// steps, whether they are saved, and their draft in the browser's storage.
import assert from "node:assert/strict";
import { test } from "node:test";
import { TableWork } from "../../tools/dial/table_work.js";
import { Drafts, draftTime, keepDraft } from "../../tools/dial/drafts.js";
import { takeChanges } from "../../tools/dial/table_changes.js";

const bytes = (text) => new TextEncoder().encode(text);
const work = (path, points) => new TableWork({ path, name: path.split("/").pop(), bytes: bytes("x"), points });

// A Web Storage stand-in over a Map; full makes every write throw, as a
// full localStorage does.
function storage({ full = false } = {}) {
  const map = new Map();
  return {
    map,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => {
      if (full) throw new Error("QuotaExceededError");
      map.set(key, String(value));
    },
    removeItem: (key) => map.delete(key),
  };
}

test("each table keeps its own points and undo steps; unsaved until the points are the file's again", () => {
  const speed = work("Train/plugins/speed.csv", [[0, 0], [100, 150]]);
  const pressure = work("Train/plugins/pressure.csv", [[0, 0]]);
  speed.history.change([[0, 0], [50, 80], [100, 150]]);
  speed.history.change([[0, 0], [50, 80], [60, 90], [100, 150]]);
  pressure.history.change([[0, 0], [10, 30]]);
  assert.deepEqual([speed.unsaved, pressure.unsaved], [true, true]);
  // Undo in one table leaves the other's points and steps alone.
  assert.ok(speed.history.undo());
  assert.deepEqual(speed.points, [[0, 0], [50, 80], [100, 150]]);
  assert.deepEqual(pressure.points, [[0, 0], [10, 30]]);
  assert.ok(pressure.history.undo());
  assert.equal(pressure.unsaved, false, "undone back to the file's points");
  assert.ok(pressure.history.redo());
  assert.equal(pressure.unsaved, true);
  // Saved: the file holds the points; the undo steps stay.
  pressure.fileIs(bytes("# t\r\n0,0\r\n10,30\r\n"), [[0, 0], [10, 30]]);
  assert.equal(pressure.unsaved, false);
  assert.ok(pressure.history.canUndo);
});

test("a table's listeners hear its changes and the file's, until their signal ends", () => {
  const speed = work("speed.csv", [[0, 0]]);
  const heard = [];
  const ended = new AbortController();
  speed.listen((points) => heard.push(["page", points.length]), ended.signal);
  speed.listen((points) => heard.push(["list", points.length]));
  speed.history.change([[0, 0], [1, 1]]);
  ended.abort();
  speed.fileIs(null, []);
  assert.deepEqual(heard, [["page", 2], ["list", 2], ["list", 2]]);
});

test("a draft is kept while the points are unsaved, and removed once they are saved or undone", () => {
  const kept = storage();
  const drafts = new Drafts(kept);
  const speed = work("Train/plugins/speed.csv", [[0, 0], [100, 150]]);
  const flush = keepDraft(speed, drafts, { now: () => 1700000000000 });
  flush();
  assert.equal(kept.map.size, 0, "an unchanged table writes nothing");
  speed.history.change([[0, 0], [50, 80], [100, 150]]);
  flush();
  assert.deepEqual(drafts.read("Train/plugins/speed.csv"),
    { points: [[0, 0], [50, 80], [100, 150]], base: [[0, 0], [100, 150]], time: 1700000000000 });
  assert.equal(drafts.read("Train/plugins/pressure.csv"), null, "drafts are per table");
  speed.history.undo();
  flush();
  assert.equal(drafts.read("Train/plugins/speed.csv"), null);
  speed.history.redo();
  flush();
  assert.notEqual(drafts.read("Train/plugins/speed.csv"), null);
  speed.fileIs(bytes("saved"), speed.points);
  flush();
  assert.equal(drafts.read("Train/plugins/speed.csv"), null);
});

test("a draft offered back is made in the file as it is now; a storage that refuses is told", () => {
  const kept = storage();
  const drafts = new Drafts(kept);
  const speed = work("speed.csv", [[0, 0], [40, 92]]);
  const flush = keepDraft(speed, drafts);
  speed.history.change([[0, 0], [20, 45], [40, 92]]);
  flush();
  // Opened again, the file changed meanwhile (meterctl point 40 95).
  const draft = drafts.read("speed.csv");
  assert.deepEqual(takeChanges(draft.base, draft.points, [[0, 0], [40, 95]]), [[0, 0], [20, 45], [40, 95]]);

  let refused = 0;
  const full = work("full.csv", [[0, 0]]);
  const flushFull = keepDraft(full, new Drafts(storage({ full: true })), { onRefused: () => ++refused });
  full.history.change([[0, 0], [1, 1]]);
  flushFull();
  assert.equal(refused, 1);
  // No storage at all: nothing kept, nothing thrown.
  assert.equal(new Drafts(null).write("x.csv", draft), false);
  assert.equal(new Drafts(null).read("x.csv"), null);
});

test("what the storage holds under a draft's name is read only when it is a draft", () => {
  const kept = storage();
  const drafts = new Drafts(kept);
  const name = "meterctl-dial-draft:speed.csv";
  for (const text of ["not json", "null", "[]", '{"points": [[0, 0]], "base": [], "time": "today"}',
    '{"points": [[0, "a"]], "base": [], "time": 1}', '{"points": [[0]], "base": [], "time": 1}']) {
    kept.map.set(name, text);
    assert.equal(drafts.read("speed.csv"), null, text);
  }
  kept.map.set(name, '{"points": [[0, 0]], "base": [], "time": 1}');
  assert.deepEqual(drafts.read("speed.csv"), { points: [[0, 0]], base: [], time: 1 });
});

test("a draft's time is written by hand, in the computer's time zone", () => {
  const time = new Date(2025, 2, 4, 9, 5, 30).getTime();
  assert.equal(draftTime(time), "2025-03-04 09:05");
});
