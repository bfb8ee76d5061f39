// The points: ascending keys, one point per key as the plug-in keeps them
// (0 and -0 are one key), their history for undo, their table text, and the
// value a point needs for the plug-in to write a given panel value.

export function sameKey(a, b) {
  return !(a < b) && !(b < a);
}

// Whether two lists of points are the same points, in the same order.
export function samePoints(a, b) {
  return a === b || (a.length === b.length && a.every(([key, value], i) => sameKey(key, b[i][0]) && value === b[i][1]));
}

// The data's [key, value] pairs as numbers, in ascending order.
export function readPoints(points) {
  const sorted = points.map(([key, value]) => [Number(key), Number(value)]);
  sorted.sort((a, b) => a[0] - b[0]);
  return sorted;
}

// The points with (key, value) added, or replacing the point of that key.
export function withPoint(points, key, value) {
  const result = points.filter(([k]) => !sameKey(k, key));
  let at = result.findIndex(([k]) => k > key);
  if (at < 0) at = result.length;
  result.splice(at, 0, [key, value]);
  return result;
}

// The table file's text: the header line, then one line per point, every
// line ending in CR LF (as a Windows editor writes it).
export function tableText(points, header, format) {
  const lines = [header, ...points.map(([key, value]) => `${format(key)},${format(value)}`)];
  return lines.map((line) => `${line}\r\n`).join("");
}

// The one way the points change. Each change is an undo step, except inside
// a gesture (a dragged tick), whose changes make one step when it ends, and
// a change to the same points, which makes none. onChange(points) hears
// every change, undo and redo included.
export class PointHistory {
  constructor(points, onChange = () => {}) {
    this.points = points;
    this.onChange = onChange;
    this.undoStack = [];
    this.redoStack = [];
    this.gestureStart = null;
  }

  get canUndo() {
    return this.undoStack.length > 0;
  }

  get canRedo() {
    return this.redoStack.length > 0;
  }

  change(points) {
    if (this.gestureStart === null && !samePoints(points, this.points)) {
      this.undoStack.push(this.points);
      this.redoStack = [];
    }
    this.show(points);
  }

  beginGesture() {
    this.gestureStart = this.points;
  }

  // Ends the gesture: one undo step if it changed the points.
  endGesture() {
    const start = this.gestureStart;
    this.gestureStart = null;
    if (start !== null && !samePoints(start, this.points)) {
      this.undoStack.push(start);
      this.redoStack = [];
    }
  }

  // Ends the gesture, its changes taken back.
  cancelGesture() {
    const start = this.gestureStart;
    this.gestureStart = null;
    if (start !== null && start !== this.points) this.show(start);
  }

  undo() {
    if (!this.canUndo) return false;
    this.redoStack.push(this.points);
    this.show(this.undoStack.pop());
    return true;
  }

  redo() {
    if (!this.canRedo) return false;
    this.undoStack.push(this.points);
    this.show(this.redoStack.pop());
    return true;
  }

  show(points) {
    this.points = points;
    this.onChange(points);
  }
}

// The value a point at key needs among these points so that the plug-in
// writes target there, with what target itself would write:
// {value, targetWrites}; value is null when none writes target. The plug-in
// reads the input at float32 precision, so at a key such as 16.09344 the
// curve is evaluated a little beside the point and the integer itself may
// write one less; then a value nearer the middle of the integer's range is
// tried, and failing that one is searched for. Every candidate is checked
// through the core, whose table must hold the points: each candidate sets
// only the point at key, and the core is left holding the point at key with
// some candidate value, for the caller to set the points it keeps.
// A lone point is the integer itself: the plug-in writes 0 until the table
// has two points, so there is nothing to check it against.
export function valueWriting(core, points, key, target) {
  if (withPoint(points, key, target).length < 2) return { value: target, targetWrites: target };
  const writesAt = (value) => {
    core.setPoint(key, value);
    return core.panelValue(key);
  };
  const curveAt = (value) => {
    core.setPoint(key, value);
    return core.curveValue(key);
  };
  const targetWrites = writesAt(target);
  if (targetWrites === target) return { value: target, targetWrites };
  // Truncation toward zero: target is written for curve values from target
  // to target + 1 (below 0: target - 1 to target).
  const middle = target > 0 ? target + 0.5 : target < 0 ? target - 0.5 : 0;
  if (writesAt(middle) === target) return { value: middle, targetWrites };
  // The curve at the key moves steadily with the point's value: find the
  // value that puts it on the middle, then its shortest text that works.
  let low = middle - 1;
  let high = middle + 1;
  const rising = curveAt(high) > curveAt(low);
  const bracketed = () => curveAt(rising ? low : high) <= middle && curveAt(rising ? high : low) >= middle;
  for (let i = 0; i < 60 && !bracketed(); ++i) {
    low -= high - low;
    high += (high - low) / 2;
  }
  for (let i = 0; i < 200; ++i) {
    const mid = (low + high) / 2;
    if (mid === low || mid === high) break;
    if ((curveAt(mid) < middle) === rising) low = mid;
    else high = mid;
  }
  const found = (low + high) / 2;
  for (let digits = 1; digits <= 17; ++digits) {
    const short = Number(found.toPrecision(digits));
    if (writesAt(short) === target) return { value: short, targetWrites };
  }
  return { value: null, targetWrites };
}
