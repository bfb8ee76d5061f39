// The dial page: the panel's dial with its needle drawn as the simulator
// draws it, for an input the author sets, and the calibration table built by
// clicking the scale's marks. meterctl dial writes it with its data inside;
// by itself (dial.html, no data) it waits for a train folder (train.js) and
// starts on the needle picked, with the data the core made from the folder.
// This module reads the page's data, starts the core, gathers the page's
// shared state and starts the page's parts on it; every other module says
// its own job (docs/architecture.md lists them). The cards and controls are
// the page_*.js modules: the input (page_input.js), the dial's view and zoom
// (page_view.js), the pointer on it (page_pointer.js), the keys
// (page_keys.js), the scale's drawn marks (page_scale.js), the mark's card
// (page_mark_card.js), the scale's unit and the divide form
// (page_divide.js), the points card (page_points.js), the marks found
// (page_found.js) and their labels read from the dial (page_read.js), the
// warnings (page_warnings.js), the toolbar (page_toolbar.js), Save and its
// look at the file first (page_save.js), the drafts offered back and the
// question before leaving (page_drafts.js), the cab in motion
// (page_run.js), the needle's swing (page_damping.js) and the message lines
// (page_messages.js); the rest of the panel's face and its controls are
// cab_controls.js's.

import { decodeBase64, loadCore } from "./core.js";
import { tableNumbers } from "./numbers.js";
import { needleGeometry } from "./geometry.js";
import { readPoints } from "./points.js";
import { TableWork } from "./table_work.js";
import { loadImage } from "./draw.js";
import { NEEDLE_STEPS, busy, idle, painted } from "./busy.js";
import { $, element, text } from "./dom.js";
import { hasText, onLanguageChange, startLanguage, t } from "./i18n.js";
import { scaleUnits } from "./units.js";
import { Cab } from "./cab_controls.js";
import { startWithFolder } from "./train.js";
import { offerDraft, startLeaving, watchWork } from "./page_drafts.js";
import { markMessage, pointMessage } from "./page_messages.js";
import { dialView, startZoom } from "./page_view.js";
import { setInput, showInput, startInput, updateInputRange } from "./page_input.js";
import { startDivide, startScaleUnit } from "./page_divide.js";
import { pointList, showPoints, startPointForm, startPointRows } from "./page_points.js";
import { showMarkWhere, startMarkCard } from "./page_mark_card.js";
import { showFound, showFoundHeading, startFound } from "./page_found.js";
import { startPointer } from "./page_pointer.js";
import { showSave, startToolbar } from "./page_toolbar.js";
import { csv } from "./page_save.js";
import { startDialKeys, startShortcuts } from "./page_keys.js";
import { showWarnings } from "./page_warnings.js";
import { startRun } from "./page_run.js";
import { startDamping } from "./page_damping.js";

// The core's table, the points list, the table's text and the warnings
// that follow the points.
function pointsChanged(page) {
  page.core.setPoints(page.points());
  if (page.ui.selected !== null && page.ui.selected >= page.points().length) page.ui.selected = null;
  updateInputRange(page);
  page.view.invalidate();
  showPoints(page);
  showInput(page);
  showWarnings(page);
  text($("csv-text"), csv(page));
  page.player?.pointsChanged();
  $("undo").disabled = !page.history.canUndo;
  $("redo").disabled = !page.history.canRedo;
}

function showSource(page) {
  const { data, needle } = page;
  const rows = [
    [t("source.panelFile"), t("source.panelFileValue", { panelFile: data.panelFile, ...needle })],
    [t("source.table"), data.tablePath ?? t("source.noTable")],
    [t("source.settings"), data.settingsPath ?? t("source.noSettings")],
    [t("source.output"), t(page.slotValid ? "source.slot" : "source.noSlot", { slot: data.outputPanel })],
    [t("source.angles"), t("source.anglesValue", {
      initial: needle.initialAngle, minimum: needle.minimum, last: needle.lastAngle, maximum: needle.maximum,
    }) + (needle.backstop ? t("source.backstop") : "")],
    [t("source.tool"), data.tool],
  ];
  $("source").replaceChildren(...rows.flatMap(([term, value]) => [
    element("dt", { text: term }), element("dd", { text: value }),
  ]));
  $("needles").replaceChildren(...(data.needles ?? []).map((entry) => element("li", {
    text: t("source.needle", { line: entry.line, subject: entry.subject || t("source.noSubject") }) +
      (entry.chosen ? t("source.shown") : "") + (entry.previewable ? "" : t("source.notShown")),
  })));
}

// The texts this module writes once, and again in another language.
function showTexts(page) {
  const { data, needle } = page;
  const named = { panelFile: data.panelFile, subject: needle.subject, line: needle.line };
  text($("title"), t("title.heading", named));
  document.title = t("title.document", named);
  text($("input-name"), data.input.keyword == null ? data.input.text || t("input.none") : data.input.text);
  // The keyword's meaning in the page's words; data.input.meaning is
  // meterctl's, for a keyword the tables do not know yet.
  const meaningKey = `keyword.${data.input.keyword}`;
  text($("input-meaning"), data.input.keyword == null ? t("input.noneMeaning") :
    t("input.meaning", { meaning: hasText(meaningKey) ? t(meaningKey) : data.input.meaning }));
  text($("panel-slot"), page.slotValid ? t("input.toSlot", { slot: data.outputPanel }) : t("input.noSlot"));
  text($("csv-summary"), t("page.csvSummary", { name: page.saver.name }));
  showSave(page);
}

function languageChanged(page) {
  showTexts(page);
  showSource(page);
  showInput(page);
  showWarnings(page);
  if (!$("found-card").hidden) {
    showFoundHeading(page);
    showFound(page);
  }
  // A message said in the other language is not said again; an open
  // mark's card is.
  pointMessage("");
  if (page.ui.pendingMark) showMarkWhere(page);
  else markMessage("");
}

// The table of the page meterctl wrote, from its data: the bytes meterctl
// read (Save compares the file with them) and their points. A page without
// a table keeps its draft under the panel file's name.
function ownWork(data) {
  const path = data.tablePath ?? data.panelFile;
  return new TableWork({ path, name: path.split(/[\\/]/).pop(),
    bytes: data.tableBytes == null ? null : decodeBase64(data.tableBytes), points: readPoints(data.points) });
}

// The page's shared state, which every part of the page is handed: the
// data and what is made of it once, the state of the controls (ui), the
// table's work (its points and their history, table_work.js), and the
// objects that draw and save. The parts set their own: pointList, saver,
// drawnMarks, drag.
async function pageState(given) {
  if (!given.data) {
    busy("busy.data", {}, { step: 1, steps: NEEDLE_STEPS });
    await painted();
  }
  const data = given.data ?? JSON.parse($("dial-data").textContent);
  const needle = data.needle;
  const core = given.core ?? await loadCore(decodeBase64($("dial-core").textContent));
  const numbers = tableNumbers(core);
  const work = given.work ?? ownWork(data);
  const page = {
    data, needle, core, numbers, work,
    format: numbers.format,
    geometry: needleGeometry(needle),
    inputUnit: data.input.unit ?? "",
    slotValid: Number.isInteger(data.outputPanel) && core.isPanelSlot(data.outputPanel),
    // The needle's sense over the scale: marks in the needle's order.
    sense: needle.lastAngle < needle.initialAngle ? -1 : 1,
    ui: {
      input: 0,
      angle: needle.initialAngle,
      selected: null,  // index into the points
      pendingMark: null,  // {angle, value}: a clicked mark waiting for its label
      cursorAngle: null,  // the keyboard's mark cursor
      found: [],  // marks proposed by "find the marks": {angle, inner, outer, done, label, how}
      scales: [],  // the scales found, with their labels (page_read.js)
      scaleIndex: null,  // the one listed in found
      activeFound: null,  // the one whose label is being typed
      unit: scaleUnits(data.input.unit ?? "")[0],  // the scale's unit: {unit, factor}
    },
    history: work.history,
    points: () => work.points,
    background: null,
    cab: null,
    canvas: null,
    view: null,
    pointList: null,
    saver: null,
    saving: false,  // a Save under way (page_save.js)
    drawnMarks: null,  // the marks drawn on the background, once looked for (page_scale.js)
    drag: null,  // the pointer's press on the dial being followed (page_pointer.js)
    player: null,  // the run's controls (page_run.js)
    damping: null,  // the needle's swing (page_damping.js)
  };
  const background = data.background;
  if (background) {
    busy("busy.background", { width: background.width, height: background.height }, { step: 2, steps: NEEDLE_STEPS });
    page.background = await loadImage(background.src);
  }
  // Every needle and gauge of the panel's face, drawn over the background
  // as the cab draws them.
  busy("busy.cab", {}, { step: 3, steps: NEEDLE_STEPS });
  await painted();
  page.cab = await Cab.load(data, page.background);
  return page;
}

// given, from a dropped train folder (train.js): the page's data, the core
// that read the folder, the meter's table (its work, kept from one pick of
// a needle to the next), the saver into the folder, and a signal that ends
// this start's listeners outside the page's controls when another needle
// is picked. Without it, the data and the core are the page's own, and so
// is the table's work, whose draft is kept and offered back here.
async function start(given = {}) {
  const page = await pageState(given);
  // Another needle was picked while this one's images loaded.
  if (given.signal?.aborted) return;
  if (!given.work) {
    watchWork(page.work);
    offerDraft(page.work);
  }
  page.canvas = $("dial");
  page.view = dialView(page);
  page.cab.view = page.view;
  startInput(page);
  page.pointList = pointList(page);
  startScaleUnit(page);
  startDivide(page);
  startMarkCard(page);
  startPointForm(page);
  startPointRows(page);
  startPointer(page);
  startZoom(page);
  startDialKeys(page);
  startFound(page);
  startToolbar(page, given.saver);
  startShortcuts(page, given.signal);

  // Another needle picked starts the page anew, with listeners of its own.
  onLanguageChange(() => languageChanged(page), given.signal);
  page.work.listen(() => pointsChanged(page), given.signal);
  showTexts(page);
  text($("input-unit"), page.inputUnit);
  showSource(page);
  page.cab.showControls(given.signal);
  startRun(page, given.signal);
  startDamping(page, given.signal);
  pointsChanged(page);
  setInput(page, page.points().length ? page.points()[0][0] : 0);
  new ResizeObserver(() => page.view.invalidate()).observe(page.canvas);
  page.view.fit();
  // The dial drawn once (a large background takes a while), then the
  // background's transparent colour taken out, pixel by pixel, then shown.
  busy("busy.drawing", {}, { step: 4, steps: NEEDLE_STEPS });
  await painted();
  if (given.signal?.aborted) return;
  busy("busy.keying", {}, { step: 4, steps: NEEDLE_STEPS });
  await painted();
  page.cab.keyBackground();
  await painted();
  if (given.signal?.aborted) return;
  idle();
  document.body.dataset.ready = "true";
}

// The page meterctl wrote holds its data; the page by itself (no data) waits
// for a train folder. (Its data element holds null: a look at the start of
// the text tells, without reading a large page's data twice.)
// The language first: the page by itself speaks it too.
startLanguage($("language"));
startLeaving();
($("dial-data").textContent.trim() === "null" ? startWithFolder(start) : start()).catch((error) => {
  idle();
  document.body.dataset.ready = "failed";
  const node = document.createElement("p");
  node.className = "fatal";
  node.textContent = t("page.failed", { message: error.message });
  document.body.prepend(node);
  throw error;
});
