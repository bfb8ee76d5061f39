// No work lost: each table's unsaved points kept as a draft in the browser's
// storage (drafts.js) while the author works, offered back when the same
// table is opened again, and a question before the page is left or
// reloaded with points unsaved.

import { samePoints } from "./points.js";
import { pointChanges, takeChanges } from "./table_changes.js";
import { Drafts, browserStorage, draftTime, keepDraft } from "./drafts.js";
import { $, element } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";

const drafts = new Drafts(browserStorage());
const works = new Set();  // the tables worked on, for leaving the page
const flushes = new Map();  // work -> its draft's flush
let offers = [];  // {work, draft, said}: drafts offered back, and what became of each
let refused = false;  // the browser kept no draft

const flushAll = () => {
  for (const flush of flushes.values()) flush();
};

// Keeps work's draft as its points change, and counts it among the tables
// that leaving the page asks about.
export function watchWork(work) {
  works.add(work);
  flushes.set(work, keepDraft(work, drafts, {
    onRefused: () => {
      refused = true;
      showOffers();
    },
  }));
}

// Forgets the tables of a folder read before (another is read): what
// waits is written first.
export function forgetWorks() {
  flushAll();
  works.clear();
  flushes.clear();
  offers = [];
  showOffers();
}

// Whether any table has points not saved.
export const anyUnsaved = () => [...works].some((work) => work.unsaved);

// Offers work's draft back, when one is kept and its points are not the
// file's.
export function offerDraft(work) {
  const draft = drafts.read(work.path);
  if (!draft || samePoints(takeChanges(draft.base, draft.points, work.file.points), work.file.points)) return;
  offers.push({ work, draft, said: null });
  showOffers();
}

function offerItem(offer) {
  const { work, draft, said } = offer;
  if (said) return element("li", { "data-table": work.path }, [t(said.key, { table: work.path, ...said.params })]);
  const made = takeChanges(draft.base, draft.points, work.file.points);
  const words = t("drafts.offer", { table: work.path, count: draft.points.length, time: draftTime(draft.time),
    changes: pointChanges(work.file.points, made).length }) +
    (samePoints(draft.base, work.file.points) ? "" : t("drafts.fileChanged"));
  const take = element("button", { type: "button", className: "draft-take" }, [t("drafts.take")]);
  const drop = element("button", { type: "button", className: "draft-drop" }, [t("drafts.drop")]);
  take.addEventListener("click", () => {
    // The draft's changes made in the page's points as they are now: one
    // undo step away from them.
    const restored = takeChanges(draft.base, draft.points, work.points);
    offer.said = { key: "drafts.taken", params: { changes: pointChanges(work.points, restored).length } };
    work.history.change(restored);
    showOffers();
  });
  drop.addEventListener("click", () => {
    drafts.remove(work.path);
    offer.said = { key: "drafts.dropped", params: {} };
    showOffers();
  });
  return element("li", { "data-table": work.path }, [words, " ", take, " ", drop]);
}

function showOffers() {
  const items = offers.map(offerItem);
  if (refused) items.push(element("li", { className: "warn" }, [t("drafts.refused")]));
  $("draft-list").replaceChildren(...items);
  $("drafts").hidden = items.length === 0;
}

// Leaving or reloading the page with points unsaved asks first; what waits
// is written to the draft whenever the page is hidden or left.
export function startLeaving() {
  window.addEventListener("beforeunload", (event) => {
    flushAll();
    if (!anyUnsaved()) return;
    event.preventDefault();
    event.returnValue = "";
  });
  window.addEventListener("pagehide", flushAll);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") flushAll();
  });
  onLanguageChange(showOffers);
}
