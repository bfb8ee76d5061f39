// The scale's drawn marks: clicks snap to them, their labels are proposed
// from the ones given, and a label in the scale's unit becomes the input
// exactly; and the point that puts the needle on a mark. page is the page's
// shared state (page.js).

import { valueWriting, withPoint } from "./points.js";
import { imagePixels } from "./draw.js";
import { findMarks, finderView, unshrunk } from "./finder.js";
import { t } from "./i18n.js";
import { nearestMark } from "./labels.js";
import { inputToLabel, labelToInput } from "./units.js";

// The input a label in the scale's unit stands for, or null. In the
// input's own unit the label is read as a table cell is.
export function keyForLabel(page, label) {
  const { numbers, ui } = page;
  if (ui.unit.factor === "1") return numbers.parse(label);
  const key = labelToInput(label, ui.unit.factor);
  return key === null ? null : numbers.parse(key);
}

export const labelForKey = (page, key) => inputToLabel(key, page.ui.unit.factor) ?? page.format(key);

// The marks drawn on the background (finder.js), looked for once, when
// first needed.
export function scaleMarks(page) {
  if (page.drawnMarks === null) {
    const { background } = page;
    const view = background && finderView(page.geometry, background.naturalWidth, background.naturalHeight);
    page.drawnMarks = view ? findMarks(imagePixels(background, view.window, view.scale), view.window, view.geometry)
      .map((mark) => unshrunk(mark, view.scale)) : [];
  }
  return page.drawnMarks;
}

// How far (degrees) a point's needle may rest from a mark and still be
// that mark's: half a panel unit of truncation and a little drawing.
export const markTolerance = (geometry) => Math.min(Math.max(0.5, 0.6 * geometry.degreesPerUnit), 2);

// The drawn mark under the pointer: within 6 screen pixels of it, along
// the arc and beyond its ends; null when none.
export function markAt(page, event) {
  const { geometry, view } = page;
  const [x, y] = view.toBackground(event);
  const radius = geometry.distanceFromPivot(x, y);
  const slack = 6 / view.scale;
  const under = scaleMarks(page).filter((mark) => radius >= mark.inner - slack && radius <= mark.outer + slack);
  return nearestMark(under, geometry.angleOfPoint(x, y, page.ui.angle), (slack / Math.max(radius, 1)) * (180 / Math.PI));
}

// The index of the point whose needle rests on the mark at angle, or null.
export function pointOnMark(page, angle) {
  const { core, geometry } = page;
  const tolerance = markTolerance(geometry);
  const index = page.points().findIndex(([key]) =>
    Math.abs(geometry.angleForPanelValue(core.panelValue(key)) - angle) <= tolerance);
  return index < 0 ? null : index;
}

// The labels of these marks in the scale's unit: a mark's is its point's.
export function markLabels(page, marks) {
  return marks.map((mark) => {
    const index = pointOnMark(page, mark.angle);
    return index === null ? null : labelForKey(page, page.points()[index][0]);
  });
}

// The angle of the mark a point's needle rests on: the drawn mark's when
// there is one, else the needle's.
export function markAngleOf(page, key) {
  const angle = page.geometry.angleForPanelValue(page.core.panelValue(key));
  return nearestMark(scaleMarks(page), angle, markTolerance(page.geometry))?.angle ?? angle;
}

// The drawn marks between the marks of two points' inputs; null while the
// marks have not been looked for.
export function marksBetween(page, fromKey, toKey) {
  if (page.drawnMarks === null) return null;
  const tolerance = markTolerance(page.geometry);
  const [low, high] = [markAngleOf(page, fromKey), markAngleOf(page, toKey)].sort((a, b) => a - b);
  return page.drawnMarks.filter((mark) => mark.angle > low + tolerance && mark.angle < high - tolerance);
}

// The panel value that puts the needle on the mark at angle (never -0),
// or null when the needle's angles give it none.
export function targetForAngle(geometry, angle) {
  const target = Math.round(geometry.panelValueForAngle(angle)) + 0;
  return Number.isFinite(target) ? target : null;
}

// Adds or replaces the point whose panel value puts the needle on the
// mark at angle for the input key: {message} or {error}.
export function pointForMark(page, key, angle) {
  const { core, format, history } = page;
  const target = targetForAngle(page.geometry, angle);
  if (target === null) return { error: t("mark.noValue") };
  const { value, targetWrites } = valueWriting(core, page.points(), key, target);
  if (value === null) {
    core.setPoints(page.points());
    return { error: t("mark.tooClose", { target, key: format(key) }) };
  }
  let said = t("mark.point", { key: format(key), value: format(value), target });
  if (value !== target) {
    said += t("mark.float32", { target, writes: targetWrites, key: format(key), readAs: core.roundToFloat32(key) });
  }
  history.change(withPoint(page.points(), key, value));
  return { message: said };
}
