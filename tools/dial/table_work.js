// A meter's table as the page works on it: the table file as the page last
// saw it, and the points' history since. It lives as long as the page, so
// that going from needle to needle keeps each table's unsaved points and
// its undo steps.

import { PointHistory, samePoints } from "./points.js";

export class TableWork {
  // path: the table's path as the page names it ("Train/plugins/speed.csv"),
  // which also names its draft; name: the file's own name; bytes: the
  // file's bytes as read (a Uint8Array, null when there is no file yet);
  // points: the points the plug-in reads from them.
  constructor({ path, name, bytes, points }) {
    this.path = path;
    this.name = name;
    this.file = { bytes, points };
    this.listeners = new Set();
    this.history = new PointHistory(points, () => this.changed());
  }

  get points() {
    return this.history.points;
  }

  // Whether the page's points differ from the file's.
  get unsaved() {
    return !samePoints(this.history.points, this.file.points);
  }

  // The file as it is now: saved and read back, or read again with
  // changes the page takes in. The points stay as they are.
  fileIs(bytes, points) {
    this.file = { bytes, points };
    this.changed();
  }

  // Calls listener(points) after each change of the points or of the file,
  // until signal (an AbortSignal, optional) is aborted.
  listen(listener, signal = null) {
    this.listeners.add(listener);
    signal?.addEventListener("abort", () => this.listeners.delete(listener), { once: true });
  }

  changed() {
    for (const listener of [...this.listeners]) listener(this.history.points);
  }
}
