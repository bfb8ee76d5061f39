// The page by itself: the author drops the train's folder (or picks it), the
// core reads it as the simulator and the plug-in do (ats.cfg, the plug-in
// DLL, a loader's module list, each meter's settings and table, panel2.cfg
// and its images), the page lists every needle a meter's slot feeds and
// says what it could not find; the needle picked is calibrated with the
// page's data made by the core exactly as meterctl dial makes it, and Save
// writes the meter's table back into the folder where the browser allows.

import { decodeBase64, loadCore } from "./core.js";
import { FolderTableSaver, readDirectoryHandle, readDrop, readFileList } from "./folder.js";
import { $, element, text } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";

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
  reading: (root) => t("train.reading", { root: root || t("train.theFolder") }),
  read: (root, count) => t("train.read", { root: root || t("train.theFolderStart"), count }),
  meter: (dll, slot) => (slot === null ? t("train.meterNoSlot", { dll }) : t("train.meter", { dll, slot })),
  listedBy: (list) => t("train.listedBy", { list }),
  needle: (panel, line, subject) => t("train.needle", { panel, line, subject }),
  pageFailed: (message) => t("train.pageFailed", { message }),
  putInto: (name, folder) => t("train.putInto", { name, folder }),
  problems: Object.fromEntries(PROBLEM_CODES.map((code) => [code, (p, slot) =>
    t(problemKey(code, p), { first: p[0], second: p[1], rest: list(p.slice(1)), slot })])),
};

// A problem of the report in the page's words.
export function problemText(problem) {
  const words = WORDS.problems[problem.code];
  return words ? words(problem.paths, problem.slot) : problem.text;
}

// Waits for a train folder and calibrates the needle picked, with start
// (page.js) for each pick.
export async function startWithFolder(start) {
  const core = await loadCore(decodeBase64($("dial-core").textContent));
  document.body.dataset.train = "waiting";
  $("train").hidden = false;
  // The card's words, again in another language, with the folder's report.
  let shown = null;  // {read, report, picked} of the folder shown
  function showWords() {
    text($("train-heading"), t("train.heading"));
    text($("train-hint"), t("train.hint"));
    text($("train-input-label"), t("train.inputLabel"));
    text($("train-choose"), t("train.choose"));
    if (!shown) return;
    message(WORDS.read(shown.read.root, shown.read.files.length));
    showReport(shown.read, shown.report);
  }
  showWords();
  onLanguageChange(showWords);
  // The calibration's elements as page.html has them, put back before each
  // start so that one start's listeners end with its elements.
  const pristine = [document.querySelector(".bar-actions"), document.querySelector("main")].map((node) =>
    node.cloneNode(true));
  let started = null;  // the AbortController of the running start

  async function show(read) {
    if (!read) {
      message(t("train.noFolder"), "warn");
      return;
    }
    message(WORDS.reading(read.root));
    const report = core.trainReport(read.files);
    message(WORDS.read(read.root, read.files.length));
    shown = { read, report, picked: null };
    showReport(read, report);
    document.body.dataset.train = "waiting";
    document.body.dataset.ready = "folder";
  }

  function showReport(read, report) {
    $("train-problems").replaceChildren(...report.problems.map((problem) =>
      element("li", { "data-code": problem.code }, [problemText(problem)])));
    $("train-meters").replaceChildren(...report.meters.map((meter, m) => meterItem(read, report, meter, m)));
  }

  function meterItem(read, report, meter, m) {
    const needles = report.needles.map((needle, index) => ({ needle, index })).filter(({ needle }) => needle.meter === m);
    const slot = core.isPanelSlot(meter.outputPanel) ? meter.outputPanel : null;
    const heading = element("h3", {}, [WORDS.meter(meter.dll, slot) + (meter.listedBy ? WORDS.listedBy(meter.listedBy) : "")]);
    const items = needles.map(({ needle, index }) => {
      const button = element("button", { type: "button", "data-needle": String(index),
        "aria-pressed": String(shown?.picked === index) }, [t("train.calibrate")]);
      button.addEventListener("click", () => pick(read, report, index, button));
      return element("li", {}, [`${WORDS.needle(report.panelFile, needle.line, needle.subject)} `, button]);
    });
    return element("div", { className: "train-meter", "data-meter": String(m) },
      [heading, items.length ? element("ul", {}, items) : element("p", { className: "muted" }, [t("train.noNeedleOfMeter")])]);
  }

  async function pick(read, report, index, button) {
    const made = core.dialPage(index, read.root);
    if (made.error) {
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
    const meter = report.meters[report.needles[index].meter];
    const saver = new FolderTableSaver(read.directory, read.root, meter.table ?? meter.tableName, WORDS);
    document.body.dataset.train = "picked";
    await start({ data: made.data, core, saver, signal: started.signal });
  }

  $("train-input").addEventListener("change", async (event) => show(await readFileList(event.target.files)));
  if (typeof window.showDirectoryPicker === "function") {
    const choose = $("train-choose");
    choose.hidden = false;
    choose.addEventListener("click", async () => {
      let directory;
      try {
        directory = await window.showDirectoryPicker({ mode: "readwrite" });
      } catch (error) {
        if (error.name === "AbortError") return;
        throw error;
      }
      await show(await readDirectoryHandle(directory));
    });
  }
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    await show(await readDrop(event.dataTransfer));
  });
  document.body.dataset.ready = "folder";
}

function message(value, kind = "") {
  const node = $("train-status");
  node.textContent = value;
  node.className = `message ${kind}`;
}
