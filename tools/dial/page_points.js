// The points card: the list of the points, the point selected in it, and
// the form that sets or removes a point. page is the page's shared state
// (page.js).

import { formatShort } from "./numbers.js";
import { sameKey, withPoint } from "./points.js";
import { PointList } from "./point_list.js";
import { $, text } from "./dom.js";
import { t } from "./i18n.js";
import { pointMessage } from "./page_messages.js";
import { fillDivide } from "./page_divide.js";

// The list of the points, its rows made from the page's points as shown.
export function pointList(page) {
  const { core, format, geometry, ui } = page;
  return new PointList($("points-scroll"), $("point-rows"), () => page.points().length, (index) => {
    const [key, value] = page.points()[index];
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
}

export function showPoints(page) {
  text($("point-count"), t(page.work.unsaved ? "point.countUnsaved" : "point.count", { count: page.points().length }));
  page.pointList.show();
}

export function selectPoint(page, index, focus = false) {
  page.ui.selected = index;
  if (index !== null && page.points()[index]) {
    const [key, value] = page.points()[index];
    $("point-key").value = page.format(key);
    $("point-value").value = page.format(value);
    fillDivide(page, index);
    // Bring the row into view, then draw the rows there.
    page.pointList.reveal(index);
  }
  showPoints(page);
  if (focus && index !== null) page.pointList.rowOf(index)?.focus({ preventScroll: true });
  page.view.invalidate();
}

function removePoint(page, index) {
  const points = page.points;
  if (index === null || index === undefined || !points()[index]) {
    pointMessage(t("point.selectFirst"), "warn");
    return;
  }
  const [key] = points()[index];
  page.history.change(points().filter((_, i) => i !== index));
  pointMessage(t("point.removed", { key: page.format(key) }));
  selectPoint(page, points().length ? Math.min(index, points().length - 1) : null, true);
}

function setPointFromForm(page) {
  const { numbers, format } = page;
  const key = numbers.parse($("point-key").value);
  const value = numbers.parse($("point-value").value);
  if (key === null || value === null) {
    pointMessage(t("point.badNumbers"), "warn");
    return;
  }
  page.history.change(withPoint(page.points(), key, value));
  pointMessage(t("point.set", { key: format(key), value: format(value) }));
  selectPoint(page, page.points().findIndex(([k]) => sameKey(k, key)));
}

// The keys of the list's rows: arrows and pages move, Delete removes, Enter
// edits the point's value. Whether the key was one of them.
function rowKey(page, event, index) {
  const last = page.points().length - 1;
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
  if (event.key in moves) {
    selectPoint(page, Math.min(Math.max(index + moves[event.key], 0), last), true);
  } else if (event.key === "Home" || event.key === "End") {
    selectPoint(page, event.key === "Home" ? 0 : last, true);
  } else if (event.key === "Delete" || event.key === "Backspace") {
    removePoint(page, index);
  } else if (event.key === "Enter") {
    selectPoint(page, index);
    $("point-value").focus();
    $("point-value").select();
  } else {
    return false;
  }
  return true;
}

export function startPointForm(page) {
  $("point-form").addEventListener("submit", (event) => {
    event.preventDefault();
    setPointFromForm(page);
  });
  $("point-remove").addEventListener("click", () => removePoint(page, page.ui.selected));
}

export function startPointRows(page) {
  const rowsBody = $("point-rows");
  rowsBody.addEventListener("click", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (row) selectPoint(page, Number(row.dataset.index), true);
  });
  rowsBody.addEventListener("keydown", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (row && rowKey(page, event, Number(row.dataset.index))) event.preventDefault();
  });
}
