// The marks found: "find the marks" lists the scale's drawn marks, each
// offered with a label field holding the label read from the dial
// (page_read.js); Enter makes its point and moves on, "Take all" makes
// them all. page is the page's shared state (page.js).

import { formatShort } from "./numbers.js";
import { $, element, text } from "./dom.js";
import { t } from "./i18n.js";
import { inNeedleOrder, proposeLabel } from "./labels.js";
import { pointMessage } from "./page_messages.js";
import { keyForLabel, pointForMark } from "./page_scale.js";
import { setInput } from "./page_input.js";
import { prepareReading, readFace, showReadSummary, showScaleChoice, takeAll } from "./page_read.js";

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
  // them, are set apart by their data-major. data-read says where the
  // label came from: read from the dial, foretold by the scale and seen
  // there ("checked"), or divided between those.
  const item = element("li", { "data-angle": String(mark.angle), "data-major": String(mark.major !== false),
    "data-read": mark.done ? "" : mark.how ?? "", className: mark.done ? "done" : "" }, [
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
  $("take-all").disabled = !page.ui.found.some((mark) => !mark.done && mark.label);
  showReadSummary(page);
  showScaleChoice(page, (index) => listScale(page, index));
}

// A found mark's field, focused with its label selected, for the author to
// put another.
export function focusFound(page, mark) {
  const input = $("found-list").querySelectorAll("input")[page.ui.found.indexOf(mark)];
  if (!input || input.disabled) return;
  input.focus();
  input.select();
}

export function showFoundHeading(page) {
  const { found } = page.ui;
  const open = found.filter((mark) => !mark.done).length;
  text($("found-heading"), open === found.length ? t("found.heading", { count: open })
    : t("found.headingOpen", { count: found.length, open }));
}

// Lists the marks of scale index of those found (none when null). A mark
// a point already puts the needle on is shown with that point's input and
// counts as done. Clicks snap to the marks of the scale listed.
function listScale(page, index) {
  const { core, format, geometry, ui } = page;
  ui.scaleIndex = index;
  const marks = index === null ? [] : ui.scales[index].marks;
  page.drawnMarks = marks;
  const pointAngles = page.points().map(([key]) => [key, geometry.angleForPanelValue(core.panelValue(key))]);
  ui.found = marks.map((mark) => {
    const known = pointAngles.find(([, angle]) => Math.abs(angle - mark.angle) <= 0.5);
    return known ? { ...mark, done: true, label: format(known[0]), how: null }
      : { ...mark, done: false, label: mark.label ?? "" };
  });
  ui.activeFound = null;
  showFoundHeading(page);
  showFound(page);
  page.view.scheduleRender();
  const first = [...$("found-list").querySelectorAll("input")].find((input) => !input.disabled);
  if (first) first.focus();
}

// Finds the marks, reads their labels and lists them.
function findTheMarks(page) {
  const { scales, chosen } = readFace(page);
  page.ui.scales = scales;
  $("found-card").hidden = false;
  listScale(page, chosen);
}

export function startFound(page) {
  prepareReading();
  $("find-marks").addEventListener("click", () => findTheMarks(page));
  $("take-all").addEventListener("click", () => {
    const inputs = $("found-list").querySelectorAll("input");
    takeAll(page, (index) => inputs[index].value);
    showFoundHeading(page);
    showFound(page);
    page.view.scheduleRender();
    ($("take-all").disabled ? $("save") : $("take-all")).focus();
  });
  $("found-close").addEventListener("click", () => {
    page.ui.found = [];
    page.ui.scales = [];
    $("found-card").hidden = true;
    page.view.scheduleRender();
    page.canvas.focus();
  });
}
