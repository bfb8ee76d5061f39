// Drafts of unsaved points, kept in the browser's own storage (nothing
// leaves the computer): one per table, named by the table's path as the
// page names it ("Train/plugins/speed.csv"), so that opening the same
// folder again offers the points back. A draft is {points, base, time}:
// the page's points, the file's points they were made from, and when
// (milliseconds since 1970).

const PREFIX = "meterctl-dial-draft:";
const WAIT_MS = 300;

// The browser's storage for a page, or null: a page opened from file://
// may be refused it (reading localStorage throws) or have none.
export function browserStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

const isPoints = (list) => Array.isArray(list) &&
  list.every((point) => Array.isArray(point) && point.length === 2 && point.every(Number.isFinite));

export class Drafts {
  // storage: a Web Storage (localStorage), or null to keep nothing.
  constructor(storage) {
    this.storage = storage;
  }

  // The draft of the table at path, or null (none, or not one the page
  // wrote).
  read(path) {
    let draft;
    try {
      draft = JSON.parse(this.storage?.getItem(PREFIX + path) ?? "null");
    } catch {
      return null;
    }
    const valid = draft !== null && typeof draft === "object" && isPoints(draft.points) && isPoints(draft.base) &&
      Number.isFinite(draft.time);
    return valid ? draft : null;
  }

  // Keeps the draft; false when the browser refuses (no storage, or full).
  write(path, draft) {
    try {
      this.storage.setItem(PREFIX + path, JSON.stringify(draft));
      return true;
    } catch {
      return false;
    }
  }

  remove(path) {
    try {
      this.storage?.removeItem(PREFIX + path);
    } catch {
      // Nothing kept, nothing to remove.
    }
  }
}

// Keeps the draft of work (table_work.js) in drafts: written a moment after
// the points change while they differ from the file's, removed once they
// do not; a table whose points have not changed is left alone (its draft
// may be one offered back). now() gives the time. Returns flush(), which
// does at once what is waiting (the page calls it when it is hidden or
// left); onRefused() is told when the browser does not keep a draft.
export function keepDraft(work, drafts, { now = Date.now, onRefused = () => {} } = {}) {
  let timer = null;
  const flush = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    if (!work.unsaved) drafts.remove(work.path);
    else if (!drafts.write(work.path, { points: work.points, base: work.file.points, time: now() })) onRefused();
  };
  work.listen(() => {
    clearTimeout(timer);
    timer = setTimeout(flush, WAIT_MS);
  });
  return flush;
}

// A draft's time as the page writes it, in the computer's time zone:
// "2025-03-14 09:05". Written by hand: the page writes no number through the
// browser's locale.
export function draftTime(time) {
  const date = new Date(time);
  const two = (number) => String(number).padStart(2, "0");
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}`;
}
