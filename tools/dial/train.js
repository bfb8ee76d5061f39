// The page by itself: the author drops the train's folder (or picks it), the
// core reads it as the simulator and the plug-in do (ats.cfg, the plug-in
// DLL, a loader's module list, each meter's settings and table, panel2.cfg
// and its images), the page lists every needle a meter's slot feeds and
// says what it could not find; the needle picked is calibrated with the
// page's data made by the core exactly as meterctl dial makes it, and Save
// writes the meter's table back into the folder where the browser allows.

import { decodeBase64, loadCore } from "./core.js";
import { formatShort } from "./numbers.js";
import { TableWork } from "./table_work.js";
import { FolderTableSaver, readDirectoryHandle, readDrop, readFileList } from "./folder.js";
import { $, element, text } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";
import { NEEDLE_STEPS, busy, idle, painted } from "./busy.js";
import { forgetWorks, offerDraft, watchWork } from "./page_drafts.js";

const list = (paths) => paths.length < 2 ? paths.join("") :
  `${paths.slice(0, -1).join(t("train.listComma"))}${t("train.listAnd")}${paths.at(-1)}`;

// The problem codes of the train folder's report the page words itself;
// a code it does not know is shown in the report's own (English) sentence.
const PROBLEM_CODES = ["no-ats-cfg", "empty-ats-cfg", "dll-not-found", "dll-outside-folder", "listed-dll-not-found",
  "listed-dll-outside-folder", "no-meter", "no-settings", "no-table", "no-slot", "no-panel-file", "no-needle",
  "meter-without-needle", "image-not-found"];

// The table key of a problem: two codes say more when they name more.
function problemKey(code, paths) {
  if (code === "no-meter" && paths.length > 1) return "problem.no-meter-listed";
  if (code === "no-slot" && paths[1]) return "problem.no-slot-set";
  return `problem.${code}`;
}

// The words of this module, from the page's tables (i18n.js). problems: one
// sentence per problem code of the train folder's report, from its paths
// (and slot).
export const WORDS = {
  read: (root, count, writes) => t(writes ? "train.readWrites" : "train.readDownloads",
    { root: root || t("train.theFolderStart"), count }),
  meter: (dll, slot) => (slot === null ? t("train.meterNoSlot", { dll }) : t("train.meter", { dll, slot })),
  listedBy: (list) => t("train.listedBy", { list }),
  needle: (panel, line, subject) => t("train.needle", { panel, line, subject }),
  pageFailed: (message) => t("train.pageFailed", { message }),
  problems: Object.fromEntries(PROBLEM_CODES.map((code) => [code, (p, slot) =>
    t(problemKey(code, p), { first: p[0], second: p[1], rest: list(p.slice(1)), slot })])),
};

// A problem of the report in the page's words.
export function problemText(problem) {
  const words = WORDS.problems[problem.code];
  return words ? words(problem.paths, problem.slot) : problem.text;
}

// The table of each meter of the report, as the page works on it (its
// points and their history, kept while the author goes from needle to
// needle), from the folder's files; the paths named under the folder's.
function meterWorks(read, report, core) {
  return report.meters.map((meter) => {
    const inFolder = meter.table ?? meter.tableName;
    const file = meter.table ? read.files.find(({ path }) => path === meter.table) : undefined;
    const bytes = file ? file.bytes : null;
    return new TableWork({ path: [read.root, inFolder].filter(Boolean).join("/"), name: inFolder.split("/").pop(),
      bytes, points: bytes ? core.tablePoints(bytes) : [] });
  });
}

// Megabytes as the page writes them: one decimal.
const megabytes = (bytes) => formatShort(bytes / 1e6, 1);

// Waits for a train folder and calibrates the needle picked, with start
// (page.js) for each pick.
export async function startWithFolder(start) {
  busy("busy.core");
  const core = await loadCore(decodeBase64($("dial-core").textContent));
  document.body.dataset.train = "waiting";
  $("train").hidden = false;
  // The browser's folder picker hands the page a folder it may write into;
  // without it, the folder input reads one and Save downloads.
  const picker = typeof window.showDirectoryPicker === "function";
  // The card's words, again in another language, with the folder's report.
  let shown = null;  // {read, report, works, picked} of the folder shown
  function showWords() {
    text($("train-heading"), t("train.heading"));
    text($("train-hint"), t("train.hint"));
    text($("train-choose"), t("train.choose"));
    text($("train-save-note"), t(picker ? "train.saveWrites" : "train.saveDownloads"));
    document.title = shown ? t("title.folder", { root: shown.read.root || t("train.theFolderStart") })
      : t("page.title");
    if (!shown) return;
    message(WORDS.read(shown.read.root, shown.read.files.length, Boolean(shown.read.directory)));
    showReport(shown);
  }
  showWords();
  onLanguageChange(showWords);
  idle();
  // The calibration's elements as page.html has them, put back before each
  // start so that one start's listeners end with its elements.
  const pristine = [document.querySelector(".bar-actions"), document.querySelector("main")].map((node) =>
    node.cloneNode(true));
  let started = null;  // the AbortController of the running start

  // Reads the folder with read(progress), which gives {root, files,
  // directory}, or null when no folder was handed over.
  async function readFolder(reading) {
    const read = await reading((done, total) => busy("busy.files",
      { done: megabytes(done), total: megabytes(total) }, { fraction: total ? done / total : 0 }));
    if (!read) {
      idle();
      message(t("train.noFolder"), "warn");
      return;
    }
    busy("busy.report", { root: read.root || t("train.theFolder") });
    await painted();
    const report = core.trainReport(read.files);
    // The tables of the folder read before, their drafts written, give way.
    forgetWorks();
    const works = meterWorks(read, report, core);
    for (const work of works) {
      watchWork(work);
      offerDraft(work);
    }
    shown = { read, report, works, picked: null };
    showWords();
    document.body.dataset.train = "waiting";
    idle();
    document.body.dataset.ready = "folder";
  }

  function showReport({ read, report, works }) {
    $("train-problems").replaceChildren(...report.problems.map((problem) =>
      element("li", { "data-code": problem.code }, [problemText(problem)])));
    $("train-meters").replaceChildren(...report.meters.map((meter, m) => meterItem(read, report, works[m], meter, m)));
  }

  function meterItem(read, report, work, meter, m) {
    const needles = report.needles.map((needle, index) => ({ needle, index })).filter(({ needle }) => needle.meter === m);
    const slot = core.isPanelSlot(meter.outputPanel) ? meter.outputPanel : null;
    const heading = element("h3", {}, [WORDS.meter(meter.dll, slot) + (meter.listedBy ? WORDS.listedBy(meter.listedBy) : "")]);
    const items = needles.map(({ needle, index }) => {
      const button = element("button", { type: "button", "data-needle": String(index),
        "aria-pressed": String(shown?.picked === index) }, [t("train.calibrate")]);
      button.addEventListener("click", () => pick(read, report, work, index, button));
      // Which needles have points not saved: those of a table with unsaved points.
      const unsaved = element("span", { className: "unsaved" });
      const item = element("li", {}, [`${WORDS.needle(report.panelFile, needle.line, needle.subject)} `, button,
        unsaved]);
      const mark = () => {
        item.dataset.unsaved = String(work.unsaved);
        text(unsaved, work.unsaved ? ` ${t("train.unsaved", { table: work.name })}` : "");
      };
      mark();
      work.listen(mark);
      return item;
    });
    return element("div", { className: "train-meter", "data-meter": String(m) },
      [heading, items.length ? element("ul", {}, items) : element("p", { className: "muted" }, [t("train.noNeedleOfMeter")])]);
  }

  async function pick(read, report, work, index, button) {
    const needle = report.needles[index];
    // The needle shown until now is no longer named.
    text($("title"), t("page.heading"));
    document.title = t("title.folder", { root: read.root || t("train.theFolderStart") });
    busy("busy.making", { panel: report.panelFile, line: needle.line }, { step: 1, steps: NEEDLE_STEPS });
    await painted();
    const made = core.dialPage(index, read.root);
    if (made.error) {
      idle();
      message(WORDS.pageFailed(made.error), "warn");
      return;
    }
    for (const other of document.querySelectorAll("#train-meters button")) other.setAttribute("aria-pressed", "false");
    button.setAttribute("aria-pressed", "true");
    if (shown) shown.picked = index;
    started?.abort();
    started = new AbortController();
    document.querySelector(".bar-actions").replaceWith(pristine[0].cloneNode(true));
    document.querySelector("main").replaceWith(pristine[1].cloneNode(true));
    const meter = report.meters[needle.meter];
    const saver = new FolderTableSaver(read.directory, read.root, meter.table ?? meter.tableName);
    document.body.dataset.train = "picked";
    try {
      await start({ data: made.data, core, saver, work, signal: started.signal });
    } catch (error) {
      // An image that does not decode, say: the folder's list stays.
      idle();
      document.body.dataset.train = "waiting";
      message(WORDS.pageFailed(error.message), "warn");
    }
  }

  const input = $("train-input");
  input.addEventListener("change", () => readFolder((progress) => readFileList(input.files, progress)));
  $("train-choose").addEventListener("click", async () => {
    if (!picker) {
      input.click();
      return;
    }
    let directory;
    try {
      directory = await window.showDirectoryPicker({ mode: "readwrite" });
    } catch (error) {
      if (error.name === "AbortError") return;
      throw error;
    }
    await readFolder((progress) => readDirectoryHandle(directory, progress));
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    // The items are gone once the event has been handled: asked for now.
    const dropped = event.dataTransfer;
    const reading = readDrop(dropped, (done, total) => busy("busy.files",
      { done: megabytes(done), total: megabytes(total) }, { fraction: total ? done / total : 0 }));
    await readFolder(() => reading);
  });
  document.body.dataset.ready = "folder";
}

function message(value, kind = "") {
  const node = $("train-status");
  node.textContent = value;
  node.className = `message ${kind}`;
}
