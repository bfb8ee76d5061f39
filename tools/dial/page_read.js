// Reading the dial: "Find the marks" finds the scales drawn on the face
// (finder.js) and reads the numerals beside their major marks (numerals.js,
// scale_reading.js), so that the marks come labelled. Of two scales the
// one in the unit the labels are taken in is offered, or the author picks
// one. The labels are drawn on the dial, where a click on one opens it in
// the list; "Take all" makes a point of every labelled mark in one step.
// page is the page's shared state (page.js).

import { valueWriting, withPoint } from "./points.js";
import { foundLabelAt, imagePixels } from "./draw.js";
import { findScales, finderView, unshrunk } from "./finder.js";
import { fontTemplates, skeletonTemplates } from "./glyphs.js";
import { faceInk, readScaleLabels } from "./numerals.js";
import { unitsOfScales } from "./scale_reading.js";
import { scaleUnits } from "./units.js";
import { $, element, text } from "./dom.js";
import { t } from "./i18n.js";
import { pointMessage } from "./page_messages.js";
import { keyForLabel, targetForAngle } from "./page_scale.js";

// The digits' templates, drawn once a page: while the page is idle after
// it starts, or when first needed if that comes first. The body's
// data-reader says when they are there; the time they took is measured in
// the browser's performance timeline as "dial templates".
let templates = null;
function glyphTemplates() {
  if (templates === null) {
    performance.mark("dial templates start");
    templates = [...fontTemplates(() => document.createElement("canvas")), ...skeletonTemplates()];
    performance.measure("dial templates", "dial templates start");
    document.body.dataset.reader = "ready";
  }
  return templates;
}

export function prepareReading() {
  const idle = window.requestIdleCallback ?? ((callback) => setTimeout(callback, 200));
  idle(() => glyphTemplates());
}

// The face's scales with the labels read beside their marks:
// {scales: [{marks, units}], chosen}. Each mark as the finder gives it with
// {label, how, box, side} (numerals.js), the outer scale first; units the
// unit of each scale when the ratio of their labels names them
// (scale_reading.js), else null; chosen the index of the scale in the unit
// the labels are taken in, or null when there is no scale or the author
// has to pick one. Measured in the browser's performance timeline as
// "dial read".
export function readFace(page) {
  performance.mark("dial read start");
  const { background } = page;
  const view = background && finderView(page.geometry, background.naturalWidth, background.naturalHeight);
  let result = { scales: [], chosen: null };
  if (view) {
    const { window, geometry, scale } = view;
    const pixels = imagePixels(background, window, scale);
    const { polarity, scales } = findScales(pixels, window, geometry);
    const ink = faceInk(pixels, window, geometry, polarity);
    const all = scales.flat();
    // Of two scales the outer one first, as the author sees them.
    const outer = (marks) => Math.max(...marks.map((mark) => mark.outer));
    const read = [...scales].sort((a, b) => outer(b) - outer(a)).map((marks) => {
      const { labels, side } = readScaleLabels(ink, geometry, marks, all, glyphTemplates(), page.sense);
      const box = (found) => found && { left: found.left * scale, top: found.top * scale, right: found.right * scale,
        bottom: found.bottom * scale };
      return {
        marks: marks.map((mark, i) => ({ ...unshrunk(mark, scale), ...labels[i], box: box(labels[i].box), side })),
        units: null,
      };
    });
    result = { scales: read, chosen: read.length === 1 ? 0 : null };
    if (read.length === 2) {
      const labelled = read.map((scale) => ({
        labels: scale.marks.filter((mark) => mark.label !== null).map(({ angle, label }) => ({ angle, label })),
      }));
      const units = unitsOfScales(labelled, scaleUnits(page.inputUnit));
      if (units) {
        read.forEach((scale, i) => { scale.units = units[i]; });
        const wanted = units.indexOf(page.ui.unit.unit);
        result.chosen = wanted >= 0 ? wanted : null;
      }
    }
  }
  performance.measure("dial read", "dial read start");
  return result;
}

// The scale's unit the labels are taken in, as chosen under the input.
function setScaleUnit(page, unit) {
  const index = scaleUnits(page.inputUnit).findIndex((entry) => entry.unit === unit);
  const choice = $("scale-unit");
  if (index < 0 || choice.value === String(index)) return;
  choice.value = String(index);
  choice.dispatchEvent(new Event("change"));
}

// The choice between two scales, each named by where it lies and its
// labels' range (its unit when known); pick(index) lists that one.
export function showScaleChoice(page, pick) {
  const { scales, scaleIndex } = page.ui;
  const row = $("scale-choice");
  row.hidden = scales.length < 2;
  if (row.hidden) return;
  const buttons = scales.map((scale, i) => {
    const labels = scale.marks.map((mark) => mark.label).filter((label) => label !== null).map(Number);
    const where = i === 0 ? "found.scaleOuter" : "found.scaleInner";
    const range = labels.length >= 2 ? t("found.scaleRange", { from: Math.min(...labels), to: Math.max(...labels) }) : "";
    const button = element("button", { type: "button", className: i === scaleIndex ? "chosen" : "",
      "aria-pressed": String(i === scaleIndex), text: t(where) + range + (scale.units ? ` (${scale.units})` : "") });
    button.addEventListener("click", () => {
      if (scale.units) setScaleUnit(page, scale.units);
      pick(i);
    });
    return button;
  });
  row.replaceChildren(element("span", { text: t(scaleIndex === null ? "found.whichScale" : "found.scales") }), ...buttons);
}

// What was read, in a line under the heading: how many of the listed
// scale's major marks had their numeral read, and how many marks were
// labelled by dividing evenly (those with a point already included).
export function showReadSummary(page) {
  const { scales, scaleIndex } = page.ui;
  const marks = scaleIndex === null ? [] : scales[scaleIndex].marks;
  const read = marks.filter((mark) => mark.how === "read" || mark.how === "checked").length;
  const divided = marks.filter((mark) => mark.how === "divided").length;
  const majors = marks.filter((mark) => mark.major !== false).length;
  text($("found-read"), marks.length === 0 ? "" : t("found.read", { read, majors, divided }));
}

// "Take all": every open mark whose field holds a label becomes a point,
// all in one undo step; each is then done. labelOf(index) is the text of
// mark index's field. Returns the count taken.
export function takeAll(page, labelOf) {
  const { core, geometry, history, ui } = page;
  let points = page.points();
  const taken = [];
  let refused = 0;
  ui.found.forEach((mark, index) => {
    const label = labelOf(index).trim();
    if (mark.done || label === "") return;
    const key = keyForLabel(page, label);
    const target = key === null ? null : targetForAngle(geometry, mark.angle);
    const value = target === null ? null : valueWriting(core, points, key, target).value;
    core.setPoints(points);
    if (value === null) {
      ++refused;
      return;
    }
    points = withPoint(points, key, value);
    core.setPoints(points);
    taken.push(mark);
  });
  if (taken.length) history.change(points);
  for (const mark of taken) mark.done = true;
  pointMessage(t(refused ? "found.takenSome" : "found.taken", { count: taken.length, refused }), refused ? "warn" : "");
  return taken.length;
}

// A press on a found mark's label drawn on the dial: the found mark, or
// null.
export function foundLabelUnder(page, event) {
  const [x, y] = page.view.toBackground(event);
  return foundLabelAt(page.geometry, page.ui.found, x, y, 1 / page.view.scale);
}
