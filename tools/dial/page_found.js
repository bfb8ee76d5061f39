// The marks found: "find the marks" lists the scale's drawn marks, each
// offered with a label field; Enter makes its point and moves on. page is
// the page's shared state (page.js).

import { formatShort } from "./numbers.js";
import { imagePixels } from "./draw.js";
import { findMarks, finderWindow } from "./finder.js";
import { $, element, text } from "./dom.js";
import { t } from "./i18n.js";
import { inNeedleOrder, proposeLabel } from "./labels.js";
import { pointMessage } from "./page_messages.js";
import { keyForLabel, pointForMark } from "./page_scale.js";
import { setInput } from "./page_input.js";

// The label the marks labelled so far propose for mark, from the fields
// of the list.
function proposedLabel(page, list, mark) {
  const { ui } = page;
  const inputs = list.querySelectorAll("input");
  const order = inNeedleOrder(ui.found, page.sense);
  const labels = order.map((other) => {
    const input = inputs[ui.found.indexOf(other)];
    return (input.disabled && input.value) || null;
  });
  return proposeLabel(labels, order.indexOf(mark)) ?? "";
}

// Enter in a found mark's field: its label makes its point (none without
// a label), the mark is done and the next open one takes the focus.
function takeFoundLabel(page, list, item, label, mark, index) {
  const { ui } = page;
  if (label.value.trim() !== "") {
    const key = keyForLabel(page, label.value.trim());
    if (key === null) {
      pointMessage(t("mark.badLabel"), "warn");
      return;
    }
    const result = pointForMark(page, key, mark.angle);
    if (result.error) {
      pointMessage(result.error, "warn");
      return;
    }
    pointMessage(result.message);
    setInput(page, key);
  }
  mark.done = true;
  item.className = "done";
  label.disabled = true;
  const next = ui.found.findIndex((other, i) => i > index && !other.done);
  if (next >= 0) list.children[next].querySelector("input").focus();
  else page.canvas.focus();
  page.view.scheduleRender();
}

function foundItem(page, list, mark, index) {
  const { geometry, ui } = page;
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
      label.value = proposedLabel(page, list, mark);
      label.select();
    }
    page.view.scheduleRender();
  });
  label.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    takeFoundLabel(page, list, item, label, mark, index);
  });
  return item;
}

export function showFound(page) {
  const list = $("found-list");
  list.replaceChildren(...page.ui.found.map((mark, index) => foundItem(page, list, mark, index)));
}

export function showFoundHeading(page) {
  const { found } = page.ui;
  const open = found.filter((mark) => !mark.done).length;
  text($("found-heading"), open === found.length ? t("found.heading", { count: open })
    : t("found.headingOpen", { count: found.length, open }));
}

// Finds the marks and lists them. A mark a point already puts the needle
// on is shown with that point's input and counts as done.
function findTheMarks(page) {
  const { background, core, format, geometry, ui } = page;
  const area = background && finderWindow(geometry, background.naturalWidth, background.naturalHeight);
  const marks = area ? findMarks(imagePixels(background, area), area, geometry) : [];
  const pointAngles = page.points().map(([key]) => [key, geometry.angleForPanelValue(core.panelValue(key))]);
  ui.found = marks.map((mark) => {
    const known = pointAngles.find(([, angle]) => Math.abs(angle - mark.angle) <= 0.5);
    return { ...mark, done: known !== undefined, label: known ? format(known[0]) : "" };
  });
  $("found-card").hidden = false;
  showFoundHeading(page);
  showFound(page);
  page.view.scheduleRender();
  const first = [...$("found-list").querySelectorAll("input")].find((input) => !input.disabled);
  if (first) first.focus();
}

export function startFound(page) {
  $("find-marks").addEventListener("click", () => findTheMarks(page));
  $("found-close").addEventListener("click", () => {
    page.ui.found = [];
    $("found-card").hidden = true;
    page.view.scheduleRender();
    page.canvas.focus();
  });
}
