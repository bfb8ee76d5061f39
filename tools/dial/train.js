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

const list = (paths) => paths.length < 2 ? paths.join("") : `${paths.slice(0, -1).join(", ")} and ${paths.at(-1)}`;

// The words of this module. problems: one sentence per problem code of the
// train folder's report, from its paths (and slot).
export const WORDS = {
  heading: "Train folder",
  hint: "Drop the train's folder here (the one that holds ats.cfg and panel2.cfg), or pick it. The page reads " +
    "its .cfg, .txt, .ini, .csv and .dll files and its images, on this computer: nothing is sent anywhere.",
  inputLabel: "Pick the folder:",
  choose: "Choose the folder (Save then writes into it)",
  reading: (root) => `Reading ${root || "the folder"}…`,
  read: (root, count) => `${root || "The folder"}: ${count} file(s) read.`,
  noFolder: "That was no folder: drop the train's folder itself.",
  meter: (dll, slot) => `Meter ${dll}` + (slot === null ? ", no panel slot" : `, slot ${slot} (ats${slot})`),
  listedBy: (list) => ` (listed by ${list})`,
  needle: (panel, line, subject) => `the [Needle] at ${panel} line ${line}, Subject ${subject}`,
  calibrate: "Calibrate",
  noNeedleOfMeter: "No needle shows this meter's slot.",
  pageFailed: (message) => `The page for this needle could not be made: ${message}`,
  putInto: (name, folder) => `Put ${name} into ${folder}, replacing the table there: that is where the plug-in reads it.`,
  problems: {
    "no-ats-cfg": (p) => `The folder has no ${p[0]}, the file that names the plug-in DLL: is it the train's folder?`,
    "empty-ats-cfg": (p) => `${p[0]} names no plug-in DLL: its first line that is not blank should be the DLL's path.`,
    "dll-not-found": (p) => `${p[0]} names the plug-in DLL "${p[1]}", and the folder holds no file of that name.`,
    "dll-outside-folder": (p) => `${p[0]} names the plug-in DLL "${p[1]}" outside the train folder, which the page ` +
      "cannot read; run meterctl dial on the train folder instead.",
    "listed-dll-not-found": (p) => `The module list ${p[0]} names "${p[1]}", and no file of that name is there.`,
    "listed-dll-outside-folder": (p) => `The module list ${p[0]} names "${p[1]}" outside the train folder, which ` +
      "the page cannot read.",
    "no-meter": (p) => p.length > 1 ?
      `No meter: ${p[0]} is not the meter plug-in, and ${list(p.slice(1))} names no copy of it.` :
      `No meter: ${p[0]} is not the meter plug-in, has no module list beside it, and no DLL beside it is a copy ` +
      "of the meter plug-in.",
    "no-settings": (p) => `The meter ${p[0]} has no settings file ${p[1]}: the plug-in creates it with the ` +
      "defaults, which feed no panel slot.",
    "no-table": (p) => `The meter ${p[0]} has no table ${p[1]}: the plug-in writes 0 to its slot.`,
    "no-slot": (p, slot) => `The meter ${p[0]} has OutputPanel ${slot}, no panel slot, so no needle follows it` +
      (p[1] ? `; set OutputPanel in ${p[1]}.` : "."),
    "no-panel-file": (p) => `The folder has no ${p[0]}, the panel file that draws the needles.`,
    "no-needle": (p) => `No [Needle] of ${p[0]} shows the slot of ${list(p.slice(1))} (its Subject would be atsN, ` +
      "N the meter's OutputPanel).",
    "meter-without-needle": (p, slot) => `No [Needle] of ${p[1]} shows the slot of the meter ${p[0]} ` +
      `(Subject ats${slot}).`,
    "image-not-found": (p) => `${p[0]} names the image "${p[1]}", and no file of that name is beside it: the ` +
      "simulator draws nothing for it.",
  },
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
  text($("train-heading"), WORDS.heading);
  text($("train-hint"), WORDS.hint);
  text($("train-input-label"), WORDS.inputLabel);
  // The calibration's elements as page.html has them, put back before each
  // start so that one start's listeners end with its elements.
  const pristine = [document.querySelector(".bar-actions"), document.querySelector("main")].map((node) =>
    node.cloneNode(true));
  let started = null;  // the AbortController of the running start

  async function show(read) {
    if (!read) {
      message(WORDS.noFolder, "warn");
      return;
    }
    message(WORDS.reading(read.root));
    const report = core.trainReport(read.files);
    message(WORDS.read(read.root, read.files.length));
    $("train-problems").replaceChildren(...report.problems.map((problem) =>
      element("li", { "data-code": problem.code }, [problemText(problem)])));
    $("train-meters").replaceChildren(...report.meters.map((meter, m) => meterItem(read, report, meter, m)));
    document.body.dataset.train = "waiting";
    document.body.dataset.ready = "folder";
  }

  function meterItem(read, report, meter, m) {
    const needles = report.needles.map((needle, index) => ({ needle, index })).filter(({ needle }) => needle.meter === m);
    const slot = core.isPanelSlot(meter.outputPanel) ? meter.outputPanel : null;
    const heading = element("h3", {}, [WORDS.meter(meter.dll, slot) + (meter.listedBy ? WORDS.listedBy(meter.listedBy) : "")]);
    const items = needles.map(({ needle, index }) => {
      const button = element("button", { type: "button", "data-needle": String(index), "aria-pressed": "false" },
        [WORDS.calibrate]);
      button.addEventListener("click", () => pick(read, report, index, button));
      return element("li", {}, [`${WORDS.needle(report.panelFile, needle.line, needle.subject)} `, button]);
    });
    return element("div", { className: "train-meter", "data-meter": String(m) },
      [heading, items.length ? element("ul", {}, items) : element("p", { className: "muted" }, [WORDS.noNeedleOfMeter])]);
  }

  async function pick(read, report, index, button) {
    const made = core.dialPage(index, read.root);
    if (made.error) {
      message(WORDS.pageFailed(made.error), "warn");
      return;
    }
    for (const other of document.querySelectorAll("#train-meters button")) other.setAttribute("aria-pressed", "false");
    button.setAttribute("aria-pressed", "true");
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
    text(choose, WORDS.choose);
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
