// The page `meterctl dial` writes: the panel's dial with its needle drawn as
// the simulator draws it, for an input the author sets, and the calibration
// table built by clicking the scale's marks. This module reads the page's
// data, starts the core and wires the page's controls to the other modules:
// the core (core.js) computes every panel value and reads every number,
// geometry.js turns values into angles, points.js keeps the points, their
// history and their text, draw.js draws, finder.js finds marks, warnings.js
// says what the points do wrong, point_list.js lists the points,
// saving.js hands the text over, dom.js makes elements.

import { decodeBase64, loadCore } from "./core.js";
import { formatShort, tableNumbers } from "./numbers.js";
import { needleGeometry } from "./geometry.js";
import { PointHistory, readPoints, sameKey, tableText, valueWriting, withPoint } from "./points.js";
import { DialView, imagePixels, loadImage } from "./draw.js";
import { findMarks, finderWindow } from "./finder.js";
import { pageWarnings } from "./warnings.js";
import { copy, TableSaver } from "./saving.js";
import { PointList } from "./point_list.js";
import { $, element, text } from "./dom.js";
import { hasText, onLanguageChange, startLanguage, t } from "./i18n.js";
import { divideEvenly, inNeedleOrder, majorMarks, nearestMark, proposeLabel } from "./labels.js";
import { inputToLabel, labelToInput, scaleUnits } from "./units.js";
import { Cab } from "./cab_controls.js";
import { startWithFolder } from "./train.js";

// The words of calibrating by the scale's marks and of saving.
const WORDS = {
  get notALabel() {
    return t("mark.badLabel");
  },
  converted: (label, unit, key, inputUnit) => t("mark.converted", { label, unit, key, inputUnit }),
  get divideEnds() {
    return t("divide.ends");
  },
  get divideParts() {
    return t("divide.parts");
  },
  divided: (count, from, to, unit) => t("divide.done", { count, from, to, unit }),
  saved: (name, count) => t("save.saved", { name, count }),
  get saveCancelled() {
    return t("save.cancelled");
  },
  saveFailed: (reason) => t("save.failed", { reason }),
  saveInto: (name) => t("save.into", { name }),
};

function message(id, value, kind = "") {
  const node = $(id);
  node.textContent = value;
  node.className = `message ${kind}`;
}
const pointMessage = (value, kind) => message("point-message", value, kind);
const markMessage = (value, kind) => message("mark-message", value, kind);

// given, from a dropped train folder (train.js): the page's data, the core
// that read the folder, the saver into the folder, and a signal that ends
// this start's listeners outside the page's controls when another needle is
// picked. Without it, the data and the core are the page's own.
async function start(given = {}) {
  const data = given.data ?? JSON.parse($("dial-data").textContent);
  const needle = data.needle;
  const core = given.core ?? await loadCore(decodeBase64($("dial-core").textContent));
  const numbers = tableNumbers(core);
  const format = numbers.format;
  const geometry = needleGeometry(needle);
  const inputUnit = data.input.unit ?? "";
  const slotValid = Number.isInteger(data.outputPanel) && core.isPanelSlot(data.outputPanel);

  const ui = {
    input: 0,
    angle: needle.initialAngle,
    selected: null,  // index into the points
    pendingMark: null,  // {angle, value}: a clicked mark waiting for its label
    cursorAngle: null,  // the keyboard's mark cursor
    found: [],  // marks proposed by "find the marks": {angle, inner, outer, done, label}
    activeFound: null,  // the one whose label is being typed
    unit: scaleUnits(data.input.unit ?? "")[0],  // the scale's unit: {unit, factor}
  };
  const history = new PointHistory(readPoints(data.points), (points) => {
    core.setPoints(points);
    if (ui.selected !== null && ui.selected >= points.length) ui.selected = null;
    pointsChanged();
  });
  const points = () => history.points;

  const background = data.background ? await loadImage(data.background.src) : null;
  // Every needle and gauge of the panel's face, drawn over the background
  // as the cab draws them.
  const cab = await Cab.load(data, background);
  const canvas = $("dial");
  const view = new DialView(canvas, geometry, { background: cab.background, sprite: null, cab: cab.drawn }, {
    ticks: () => {
      const labelled = points().length <= 60;
      return points().map(([key], index) => ({
        angle: geometry.angleForPanelValue(core.panelValue(key)),
        label: labelled ? format(key) : null,
        selected: index === ui.selected,
      }));
    },
    markers: () => ({
      found: ui.found, activeFound: ui.activeFound, cursorAngle: ui.cursorAngle, pendingAngle: ui.pendingMark?.angle,
    }),
    needleAngle: () => ui.angle,
    night: () => cab.night,
  });
  cab.view = view;

  // -------------------------------------------------------------------
  // The input and what the plug-in makes of it.

  const inputNumber = $("input-number");
  const inputSlider = $("input-slider");

  function inputStep() {
    if (data.input.entry != null) return 1;
    const keys = points().map(([key]) => key);
    const range = keys.length >= 2 ? keys[keys.length - 1] - keys[0] : 100;
    return range > 0 ? 10 ** Math.floor(Math.log10(range / 200)) : 1;
  }

  function updateInputRange() {
    const keys = points().map(([key]) => key);
    const low = keys.length >= 2 ? keys[0] : 0;
    const high = keys.length >= 2 ? keys[keys.length - 1] : 100;
    const step = inputStep();
    inputSlider.min = String(low);
    inputSlider.max = String(high > low ? high : low + 1);
    inputSlider.step = String(step);
    inputNumber.step = String(step);
  }

  function setInput(value, from = null) {
    ui.input = value;
    if (from !== inputNumber) inputNumber.value = format(value);
    if (from !== inputSlider) inputSlider.value = String(value);
    showInput();
  }

  function showInput() {
    const input = ui.input;
    const written = core.panelValue(input);
    ui.angle = geometry.angleForPanelValue(written);
    cab.setSlotValue(written);
    text($("panel-value"), String(written));
    const angleOutput = $("needle-angle");
    angleOutput.dataset.angle = String(ui.angle);
    text(angleOutput, `${formatShort(ui.angle)}°`);
    const readAs = core.roundToFloat32(input);
    const curve = core.curveValue(input);
    const notes = [];
    if (!Object.is(readAs, input)) notes.push(t("input.readsAs", { input: format(input), readAs: String(readAs) }));
    if (Number.isFinite(curve) && curve !== written) notes.push(t("input.curve", { curve: formatShort(curve, 4) }));
    if (points().length < 2) notes.push(t("input.fewPoints"));
    text($("input-read-as"), notes.join(t("input.notesJoin")));
    view.scheduleRender();
  }

  inputNumber.addEventListener("input", () => {
    const value = numbers.parse(inputNumber.value);
    if (value !== null) setInput(value, inputNumber);
  });
  inputNumber.addEventListener("keydown", (event) => {
    // Shift with an arrow steps ten times as far.
    if (!event.shiftKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    const step = inputStep() * 10 * (event.key === "ArrowUp" ? 1 : -1);
    setInput(Number((ui.input + step).toPrecision(12)));
  });
  inputSlider.addEventListener("input", () => setInput(Number(inputSlider.value), inputSlider));

  // -------------------------------------------------------------------
  // The points list, the table's text and the warnings that follow them.

  function pointsChanged() {
    updateInputRange();
    view.invalidate();
    showPoints();
    showInput();
    showWarnings();
    text($("csv-text"), csv());
    $("undo").disabled = !history.canUndo;
    $("redo").disabled = !history.canRedo;
  }

  const pointList = new PointList($("points-scroll"), $("point-rows"), () => points().length, (index) => {
    const [key, value] = points()[index];
    const written = core.panelValue(key);
    const angle = geometry.angleForPanelValue(written);
    return {
      key: format(key),
      value: format(value),
      written: String(written),
      angle: String(angle),
      angleText: `${formatShort(angle)}°`,
      differs: written !== Math.trunc(value),
      selected: index === ui.selected,
      tabbable: index === (ui.selected ?? 0),
    };
  });

  function showPoints() {
    text($("point-count"), `(${points().length})`);
    pointList.show();
  }

  function selectPoint(index, focus = false) {
    ui.selected = index;
    if (index !== null && points()[index]) {
      const [key, value] = points()[index];
      $("point-key").value = format(key);
      $("point-value").value = format(value);
      fillDivide(index);
      // Bring the row into view, then draw the rows there.
      pointList.reveal(index);
    }
    showPoints();
    if (focus && index !== null) pointList.rowOf(index)?.focus({ preventScroll: true });
    view.invalidate();
  }

  const tableHeader = `# input (${inputUnit || data.input.text || "input"}), panel value; ` +
    `written by ${data.tool} dial from ${data.panelFile}`;
  const csv = () => tableText(points(), tableHeader, format);

  // The page's own warnings for the points, then the data's, which meterctl
  // worked out from the panel file and the settings.
  function showWarnings() {
    const list = [...pageWarnings(points(), geometry, format), ...(data.warnings ?? [])];
    // meterctl's warnings come in English (its own words, as check says them).
    const own = pageWarnings(points(), geometry, format).length;
    $("warnings").replaceChildren(...list.map((warning, i) => element("li", i < own ? { text: warning } :
      { text: warning, lang: "en" })));
    text($("warning-count"), `(${list.length})`);
    const gauges = data.notPreviewed ?? [];
    $("not-previewed").hidden = gauges.length === 0;
    $("not-previewed-list").replaceChildren(...gauges.map((gauge) => element("li", {
      text: t("notPreviewed.gauge", gauge),
    })));
  }

  function showSource() {
    const rows = [
      [t("source.panelFile"), t("source.panelFileValue", { panelFile: data.panelFile, ...needle })],
      [t("source.table"), data.tablePath ?? t("source.noTable")],
      [t("source.settings"), data.settingsPath ?? t("source.noSettings")],
      [t("source.output"), t(slotValid ? "source.slot" : "source.noSlot", { slot: data.outputPanel })],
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

  // -------------------------------------------------------------------
  // Making points: a clicked mark, a dragged tick, the point form.

  // Where the pending mark is, and whether the needle can reach it.
  function showMarkWhere() {
    const { angle, value } = ui.pendingMark;
    text($("mark-where"), t("mark.where", { angle: formatShort(angle), value: Math.round(value) }) +
      (Number.isFinite(value) ? t("mark.exactly", { value: formatShort(value) }) : t("mark.end")));
    if (geometry.angleOutside(angle)) {
      const reach = t(needle.backstop ? "mark.backstop" : "mark.beyond");
      markMessage(t("mark.outside", { initial: needle.initialAngle, last: needle.lastAngle, reach }), "warn");
    } else {
      markMessage("");
    }
  }

  function offerMark(angle, proposal = null, sequence = null) {
    const value = geometry.panelValueForAngle(angle);
    ui.pendingMark = { angle, value, sequence };
    $("mark-card").hidden = false;
    showMarkWhere();
    text($("mark-unit"), ui.unit.unit);
    const label = $("mark-label");
    label.value = proposal ?? "";
    label.focus();
    label.select();
    view.scheduleRender();
  }

  // ---- The scale's drawn marks: clicks snap to them, their labels are
  // proposed from the ones given, and a label in the scale's unit becomes
  // the input exactly.

  // The input a label in the scale's unit stands for, or null. In the
  // input's own unit the label is read as a table cell is.
  function keyForLabel(label) {
    if (ui.unit.factor === "1") return numbers.parse(label);
    const key = labelToInput(label, ui.unit.factor);
    return key === null ? null : numbers.parse(key);
  }
  const labelForKey = (key) => inputToLabel(key, ui.unit.factor) ?? format(key);

  // The marks drawn on the background (finder.js), looked for once, when
  // first needed.
  let drawnMarks = null;
  function scaleMarks() {
    if (drawnMarks === null) {
      const area = background && finderWindow(geometry, background.naturalWidth, background.naturalHeight);
      drawnMarks = area ? findMarks(imagePixels(background, area), area, geometry) : [];
    }
    return drawnMarks;
  }

  // How far (degrees) a point's needle may rest from a mark and still be
  // that mark's: half a panel unit of truncation and a little drawing.
  const markTolerance = Math.min(Math.max(0.5, 0.6 * geometry.degreesPerUnit), 2);

  // The drawn mark under the pointer: within 6 screen pixels of it, along
  // the arc and beyond its ends; null when none.
  function markAt(event) {
    const [x, y] = view.toBackground(event);
    const radius = geometry.distanceFromPivot(x, y);
    const slack = 6 / view.scale;
    const under = scaleMarks().filter((mark) => radius >= mark.inner - slack && radius <= mark.outer + slack);
    return nearestMark(under, geometry.angleOfPoint(x, y, ui.angle), (slack / Math.max(radius, 1)) * (180 / Math.PI));
  }

  // The index of the point whose needle rests on the mark at angle, or null.
  function pointOnMark(angle) {
    const index = points().findIndex(([key]) =>
      Math.abs(geometry.angleForPanelValue(core.panelValue(key)) - angle) <= markTolerance);
    return index < 0 ? null : index;
  }

  // The labels of these marks in the scale's unit: a mark's is its point's.
  function markLabels(marks) {
    return marks.map((mark) => {
      const index = pointOnMark(mark.angle);
      return index === null ? null : labelForKey(points()[index][0]);
    });
  }

  // Offers a drawn mark for its label: the one it has, else the one the
  // labelled marks around it propose (minor marks between the major ones
  // count in the steps). The marks that follow it are the scale's major
  // marks when it is one, else all the marks, in the needle's order.
  const sense = needle.lastAngle < needle.initialAngle ? -1 : 1;
  function offerDrawnMark(mark) {
    const all = inNeedleOrder(scaleMarks(), sense);
    const majors = majorMarks(all);
    const marks = majors.includes(mark) ? majors : all;
    const labels = markLabels(all);
    const at = all.indexOf(mark);
    offerMark(mark.angle, labels[at] ?? proposeLabel(labels, at), { marks, index: marks.indexOf(mark) });
  }

  // The next mark of the sequence without a label, or null.
  function nextMark(sequence) {
    if (!sequence) return null;
    const labels = markLabels(sequence.marks);
    return sequence.marks.find((_, i) => i > sequence.index && labels[i] === null) ?? null;
  }

  // The angle of the mark a point's needle rests on: the drawn mark's when
  // there is one, else the needle's.
  function markAngleOf(key) {
    const angle = geometry.angleForPanelValue(core.panelValue(key));
    return nearestMark(scaleMarks(), angle, markTolerance)?.angle ?? angle;
  }

  const unitChoice = $("scale-unit");
  const units = scaleUnits(inputUnit);
  unitChoice.replaceChildren(...units.map((entry, i) => element("option", { value: String(i), text: entry.unit })));
  $("scale-unit-row").hidden = units.length < 2;
  unitChoice.addEventListener("change", () => {
    ui.unit = units[Number(unitChoice.value)];
    text($("mark-unit"), ui.unit.unit);
    text($("divide-unit"), ui.unit.unit);
    if (ui.selected !== null) fillDivide(ui.selected);
  });
  text($("divide-unit"), ui.unit.unit);

  // The divide form's ends: the selected point and the next, and as many
  // parts as the drawn marks between them make.
  function fillDivide(index) {
    const from = points()[index];
    const to = points()[index + 1];
    if (!from || !to) return;
    $("divide-from").value = labelForKey(from[0]);
    $("divide-to").value = labelForKey(to[0]);
    if (drawnMarks !== null) {
      const [low, high] = [markAngleOf(from[0]), markAngleOf(to[0])].sort((a, b) => a - b);
      const between = drawnMarks.filter((mark) => mark.angle > low + markTolerance && mark.angle < high - markTolerance);
      if (between.length) $("divide-parts").value = String(between.length + 1);
    }
  }

  $("divide-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const ends = ["divide-from", "divide-to"].map((id) => {
      const label = $(id).value.trim();
      const key = keyForLabel(label);
      const point = key === null ? undefined : points().find(([k]) => sameKey(k, key));
      return point ? { label, angle: markAngleOf(point[0]) } : null;
    });
    const parts = Number($("divide-parts").value);
    if (ends.includes(null)) return pointMessage(WORDS.divideEnds, "warn");
    if (!Number.isInteger(parts) || parts < 2) return pointMessage(WORDS.divideParts, "warn");
    // All the points as one undo step.
    history.beginGesture();
    for (const mark of divideEvenly(ends[0], ends[1], parts)) {
      const result = pointForMark(keyForLabel(mark.label), mark.angle);
      if (result.error) {
        history.cancelGesture();
        return pointMessage(result.error, "warn");
      }
    }
    history.endGesture();
    pointMessage(WORDS.divided(parts - 1, ends[0].label, ends[1].label, ui.unit.unit));
  });

  function closeMark() {
    ui.pendingMark = null;
    $("mark-card").hidden = true;
    view.scheduleRender();
  }

  // The panel value that puts the needle on the mark at angle (never -0),
  // or null when the needle's angles give it none.
  function targetForAngle(angle) {
    const target = Math.round(geometry.panelValueForAngle(angle)) + 0;
    return Number.isFinite(target) ? target : null;
  }

  // Adds or replaces the point whose panel value puts the needle on the
  // mark at angle for the input key: {message} or {error}.
  function pointForMark(key, angle) {
    const target = targetForAngle(angle);
    if (target === null) return { error: t("mark.noValue") };
    const { value, targetWrites } = valueWriting(core, points(), key, target);
    if (value === null) {
      core.setPoints(points());
      return { error: t("mark.tooClose", { target, key: format(key) }) };
    }
    let said = t("mark.point", { key: format(key), value: format(value), target });
    if (value !== target) {
      said += t("mark.float32", { target, writes: targetWrites, key: format(key), readAs: core.roundToFloat32(key) });
    }
    history.change(withPoint(points(), key, value));
    return { message: said };
  }

  $("mark-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const label = $("mark-label").value.trim();
    const key = keyForLabel(label);
    if (key === null) {
      markMessage(WORDS.notALabel, "warn");
      return;
    }
    const result = pointForMark(key, ui.pendingMark.angle);
    if (result.error) {
      markMessage(result.error, "warn");
      return;
    }
    const converted = ui.unit.factor === "1" ? "" : `${WORDS.converted(label, ui.unit.unit, format(key), inputUnit)} `;
    pointMessage(converted + result.message);
    selectPoint(points().findIndex(([k]) => sameKey(k, key)));
    setInput(key);
    // One key takes the proposed label and moves on to the next mark.
    const next = nextMark(ui.pendingMark.sequence);
    if (next) {
      offerDrawnMark(next);
      return;
    }
    closeMark();
    canvas.focus();
  });
  $("mark-cancel").addEventListener("click", () => {
    closeMark();
    canvas.focus();
  });
  $("mark-label").addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      closeMark();
      canvas.focus();
    }
  });

  $("point-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const key = numbers.parse($("point-key").value);
    const value = numbers.parse($("point-value").value);
    if (key === null || value === null) {
      pointMessage(t("point.badNumbers"), "warn");
      return;
    }
    history.change(withPoint(points(), key, value));
    pointMessage(t("point.set", { key: format(key), value: format(value) }));
    selectPoint(points().findIndex(([k]) => sameKey(k, key)));
  });
  $("point-remove").addEventListener("click", () => removePoint(ui.selected));

  function removePoint(index) {
    if (index === null || index === undefined || !points()[index]) {
      pointMessage(t("point.selectFirst"), "warn");
      return;
    }
    const [key] = points()[index];
    history.change(points().filter((_, i) => i !== index));
    pointMessage(t("point.removed", { key: format(key) }));
    selectPoint(points().length ? Math.min(index, points().length - 1) : null, true);
  }

  const rowsBody = $("point-rows");
  rowsBody.addEventListener("click", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (row) selectPoint(Number(row.dataset.index), true);
  });
  rowsBody.addEventListener("keydown", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (!row) return;
    const index = Number(row.dataset.index);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
    if (event.key in moves) {
      selectPoint(Math.min(Math.max(index + moves[event.key], 0), points().length - 1), true);
    } else if (event.key === "Home" || event.key === "End") {
      selectPoint(event.key === "Home" ? 0 : points().length - 1, true);
    } else if (event.key === "Delete" || event.key === "Backspace") {
      removePoint(index);
    } else if (event.key === "Enter") {
      selectPoint(index);
      $("point-value").focus();
      $("point-value").select();
    } else {
      return;
    }
    event.preventDefault();
  });

  // -------------------------------------------------------------------
  // The pointer on the dial: a click marks, a drag on a tick moves that
  // point (one undo step), any other drag pans, the wheel zooms.

  let drag = null;

  function tickAt(event) {
    const [x, y] = view.toBackground(event);
    const radius = geometry.distanceFromPivot(x, y);
    const unit = 1 / view.scale;
    if (radius < geometry.length * 1.04 - 6 * unit || radius > geometry.length * 1.04 + 22 * unit) return null;
    const angle = geometry.angleOfPoint(x, y, ui.angle);
    let best = null;
    let bestDistance = 8 * unit;  // within 8 screen pixels along the arc
    points().forEach(([key], index) => {
      const tickAngle = geometry.angleForPanelValue(core.panelValue(key));
      const distance = (Math.abs(tickAngle - angle) * Math.PI * radius) / 180;
      if (distance < bestDistance) {
        best = index;
        bestDistance = distance;
      }
    });
    return best;
  }

  canvas.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    canvas.setPointerCapture(event.pointerId);
    // A press on a point's tick, or on the drawn mark its needle rests on,
    // takes that point.
    const mark = tickAt(event) === null ? markAt(event) : null;
    const tick = tickAt(event) ?? (mark ? pointOnMark(mark.angle) : null);
    drag = { x: event.clientX, y: event.clientY, moved: false, key: tick === null ? null : points()[tick][0], mark };
    if (tick !== null) {
      selectPoint(tick);
      history.beginGesture();
    }
  });

  canvas.addEventListener("pointermove", (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) < 4) return;
    drag.moved = true;
    if (drag.key === null) {
      view.panBy(dx, dy);
      drag.x = event.clientX;
      drag.y = event.clientY;
      return;
    }
    // The dragged point keeps its input; its value follows the pointer.
    const [x, y] = view.toBackground(event);
    const target = targetForAngle(geometry.angleOfPoint(x, y, ui.angle));
    if (target === null || core.panelValue(drag.key) === target) return;
    const { value } = valueWriting(core, points(), drag.key, target);
    if (value === null) core.setPoints(points());
    else history.change(withPoint(points(), drag.key, value));
  });

  canvas.addEventListener("pointerup", (event) => {
    if (!drag) return;
    const finished = drag;
    drag = null;
    if (finished.key !== null) {
      history.endGesture();
      if (finished.moved) {
        const point = points().find(([k]) => sameKey(k, finished.key));
        if (point) pointMessage(t("point.set", { key: format(point[0]), value: format(point[1]) }));
      } else if (finished.mark) {
        offerDrawnMark(finished.mark);
      }
      return;
    }
    if (!finished.moved) {
      // A mark lies on the scale, around the needle's tip: a click at the
      // pivot has no angle, one far beyond the needle marks nothing.
      const [x, y] = view.toBackground(event);
      const distance = geometry.distanceFromPivot(x, y);
      if (distance >= geometry.length * 0.25 && distance <= geometry.length * 1.6) {
        const mark = finished.mark ?? markAt(event);
        if (mark) offerDrawnMark(mark);
        else offerMark(geometry.angleOfPoint(x, y, ui.angle));
      }
    }
  });
  canvas.addEventListener("pointercancel", () => {
    if (drag?.key !== null) history.cancelGesture();
    drag = null;
  });

  canvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    const rect = canvas.getBoundingClientRect();
    view.zoom(event.deltaY < 0 ? 1 : -1, event.clientX - rect.left, event.clientY - rect.top);
  }, { passive: false });

  canvas.addEventListener("keydown", (event) => {
    const pans = { ArrowLeft: [40, 0], ArrowRight: [-40, 0], ArrowUp: [0, 40], ArrowDown: [0, -40] };
    if (event.ctrlKey && event.key in pans) {
      view.panBy(...pans[event.key]);
    } else if (event.key in pans) {
      const step = (event.shiftKey ? 0.05 : 0.5) * (event.key === "ArrowLeft" || event.key === "ArrowDown" ? -1 : 1);
      ui.cursorAngle = (ui.cursorAngle ?? ui.angle) + step;
      text($("view-hint"), t("mark.cursor", {
        angle: formatShort(ui.cursorAngle), value: formatShort(geometry.panelValueForAngle(ui.cursorAngle)),
      }));
      view.scheduleRender();
    } else if (event.key === "Enter" && ui.cursorAngle !== null) {
      offerMark(ui.cursorAngle);
    } else if (event.key === "+" || event.key === "=") {
      view.zoom(1);
    } else if (event.key === "-") {
      view.zoom(-1);
    } else if (event.key === "0") {
      view.fit();
    } else if (event.key === "Escape") {
      ui.cursorAngle = null;
      view.scheduleRender();
    } else {
      return;
    }
    event.preventDefault();
  });

  $("zoom-in").addEventListener("click", () => view.zoom(1));
  $("zoom-out").addEventListener("click", () => view.zoom(-1));
  $("zoom-fit").addEventListener("click", () => view.fit());

  // -------------------------------------------------------------------
  // The marks found: each offered with a label field; Enter makes its point
  // and moves on.

  function showFound() {
    const list = $("found-list");
    list.replaceChildren(...ui.found.map((mark, index) => {
      const label = element("input", {
        type: "text", inputMode: "decimal", "aria-label": t("found.label", { angle: formatShort(mark.angle) }),
      });
      label.value = mark.label ?? "";
      // The finder lists the major marks first; the minor ones, after
      // them, are set apart by their data-major.
      const item = element("li", { "data-angle": String(mark.angle), "data-major": String(mark.major !== false),
        className: mark.done ? "done" : "" }, [
        t("found.mark", { angle: formatShort(mark.angle), value: Math.round(geometry.panelValueForAngle(mark.angle)) }), label,
      ]);
      label.disabled = mark.done;
      label.addEventListener("focus", () => {
        ui.activeFound = mark;
        // The label the marks labelled so far propose, ready to take with Enter.
        if (label.value === "" && !mark.done) {
          const inputs = list.querySelectorAll("input");
          const order = inNeedleOrder(ui.found, sense);
          const labels = order.map((other) => {
            const input = inputs[ui.found.indexOf(other)];
            return (input.disabled && input.value) || null;
          });
          label.value = proposeLabel(labels, order.indexOf(mark)) ?? "";
          label.select();
        }
        view.scheduleRender();
      });
      label.addEventListener("keydown", (event) => {
        if (event.key !== "Enter") return;
        event.preventDefault();
        if (label.value.trim() !== "") {
          const key = keyForLabel(label.value.trim());
          if (key === null) {
            pointMessage(WORDS.notALabel, "warn");
            return;
          }
          const result = pointForMark(key, mark.angle);
          if (result.error) {
            pointMessage(result.error, "warn");
            return;
          }
          pointMessage(result.message);
          setInput(key);
        }
        mark.done = true;
        item.className = "done";
        label.disabled = true;
        const next = ui.found.findIndex((other, i) => i > index && !other.done);
        if (next >= 0) list.children[next].querySelector("input").focus();
        else canvas.focus();
        view.scheduleRender();
      });
      return item;
    }));
  }

  function showFoundHeading() {
    const open = ui.found.filter((mark) => !mark.done).length;
    text($("found-heading"), open === ui.found.length ? t("found.heading", { count: open })
      : t("found.headingOpen", { count: ui.found.length, open }));
  }

  $("find-marks").addEventListener("click", () => {
    const area = background && finderWindow(geometry, background.naturalWidth, background.naturalHeight);
    const marks = area ? findMarks(imagePixels(background, area), area, geometry) : [];
    // A mark a point already puts the needle on is shown with that point's
    // input and counts as done.
    const pointAngles = points().map(([key]) => [key, geometry.angleForPanelValue(core.panelValue(key))]);
    ui.found = marks.map((mark) => {
      const known = pointAngles.find(([, angle]) => Math.abs(angle - mark.angle) <= 0.5);
      return { ...mark, done: known !== undefined, label: known ? format(known[0]) : "" };
    });
    $("found-card").hidden = false;
    showFoundHeading();
    showFound();
    view.scheduleRender();
    const first = [...$("found-list").querySelectorAll("input")].find((input) => !input.disabled);
    if (first) first.focus();
  });
  $("found-close").addEventListener("click", () => {
    ui.found = [];
    $("found-card").hidden = true;
    view.scheduleRender();
    canvas.focus();
  });

  // -------------------------------------------------------------------
  // Saving and copying the table's text; undo and redo.

  const savedName = (data.tablePath ?? "meter.csv").split(/[\\/]/).pop() || "meter.csv";
  const saver = given.saver ?? new TableSaver(savedName);
  $("save-as").hidden = !saver.canPick;
  async function save(choose) {
    try {
      const result = await saver.save(csv(), { choose });
      if (result.cancelled) pointMessage(WORDS.saveCancelled, "warn");
      else {
        // A saver into a train folder adds where the downloaded file goes.
        pointMessage([WORDS.saved(result.saved ?? result.downloaded, points().length), result.note].join(" ").trim());
      }
      if (saver.file) $("save").title = WORDS.saveInto(saver.file);
    } catch (error) {
      pointMessage(WORDS.saveFailed(error.message), "warn");
    }
  }
  $("save").addEventListener("click", () => save(false));
  $("save-as").addEventListener("click", () => save(true));
  $("copy").addEventListener("click", async () => {
    if (await copy(csv(), $("copy-fallback"))) pointMessage(t("save.copied"));
    else pointMessage(t("save.copyRefused"), "warn");
  });
  $("copy-fallback").addEventListener("blur", () => {
    $("copy-fallback").hidden = true;
  });

  const undo = () => {
    if (history.undo()) pointMessage(t("history.undone"));
  };
  const redo = () => {
    if (history.redo()) pointMessage(t("history.redone"));
  };
  $("undo").addEventListener("click", undo);
  $("redo").addEventListener("click", redo);
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.type === "text") return;  // the field's own undo
    if (!(event.ctrlKey || event.metaKey)) return;
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) undo();
    else if (key === "y" || (key === "z" && event.shiftKey)) redo();
    else if (key === "s") $("save").click();
    else return;
    event.preventDefault();
  }, { signal: given.signal });

  // -------------------------------------------------------------------
  // Start.

  // The texts this module writes once, and again in another language.
  function showTexts() {
    const named = { panelFile: data.panelFile, subject: needle.subject, line: needle.line };
    text($("title"), t("title.heading", named));
    document.title = t("title.document", named);
    text($("input-name"), data.input.keyword == null ? data.input.text || t("input.none") : data.input.text);
    // The keyword's meaning in the page's words; data.input.meaning is
    // meterctl's, for a keyword the tables do not know yet.
    const meaningKey = `keyword.${data.input.keyword}`;
    text($("input-meaning"), data.input.keyword == null ? t("input.noneMeaning") :
      t("input.meaning", { meaning: hasText(meaningKey) ? t(meaningKey) : data.input.meaning }));
    text($("panel-slot"), slotValid ? t("input.toSlot", { slot: data.outputPanel }) : t("input.noSlot"));
    if (saver.file) $("save").title = WORDS.saveInto(saver.file);
  }
  // Another needle picked starts the page anew, with listeners of its own.
  onLanguageChange(() => {
    showTexts();
    showSource();
    showInput();
    showWarnings();
    if (!$("found-card").hidden) {
      showFoundHeading();
      showFound();
    }
    // A message said in the other language is not said again; an open
    // mark's card is.
    pointMessage("");
    if (ui.pendingMark) showMarkWhere();
    else markMessage("");
  }, given.signal);
  showTexts();
  text($("input-unit"), inputUnit);
  showSource();
  cab.showControls(given.signal);
  history.show(points());
  setInput(points().length ? points()[0][0] : 0);
  new ResizeObserver(() => view.invalidate()).observe(canvas);
  view.fit();
  document.body.dataset.ready = "true";
}

// The page meterctl wrote holds its data; the page by itself (no data) waits
// for a train folder.
// The language first: the page by itself speaks it too.
startLanguage($("language"));
(JSON.parse($("dial-data").textContent) === null ? startWithFolder(start) : start()).catch((error) => {
  document.body.dataset.ready = "failed";
  const node = document.createElement("p");
  node.className = "fatal";
  node.textContent = t("page.failed", { message: error.message });
  document.body.prepend(node);
  throw error;
});
