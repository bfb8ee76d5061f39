// What changed in a table, point by point: between the points the page read
// from a table file and the file's points now, and one list's changes made
// in another. Points are [key, value] pairs in ascending key order, as
// points.js keeps them.

import { sameKey, withPoint } from "./points.js";

// Whether two files' bytes are the same; null stands for no file.
export function sameBytes(a, b) {
  if (a === null || b === null) return a === b;
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

// The points whose value differs between before and after, in key order:
// {key, before, after}, before null for a point added, after null for one
// removed.
export function pointChanges(before, after) {
  const changes = [];
  let i = 0;
  let j = 0;
  while (i < before.length || j < after.length) {
    const a = before[i];
    const b = after[j];
    if (b === undefined || (a !== undefined && a[0] < b[0] && !sameKey(a[0], b[0]))) {
      changes.push({ key: a[0], before: a[1], after: null });
      ++i;
    } else if (a === undefined || !sameKey(a[0], b[0])) {
      changes.push({ key: b[0], before: null, after: b[1] });
      ++j;
    } else {
      if (a[1] !== b[1]) changes.push({ key: a[0], before: a[1], after: b[1] });
      ++i;
      ++j;
    }
  }
  return changes;
}

// The changes made from base to changed, made in points: a point added or
// changed takes the changed value, a point removed goes; where points
// changed the same point otherwise, the change made from base wins, and
// the other points stay. The file's changes since the page read it, taken
// into the page's points; or a draft's changes, made in the file as it is
// now.
export function takeChanges(base, changed, points) {
  let result = points;
  for (const { key, after } of pointChanges(base, changed)) {
    result = after === null ? result.filter(([k]) => !sameKey(k, key)) : withPoint(result, key, after);
  }
  return result;
}
