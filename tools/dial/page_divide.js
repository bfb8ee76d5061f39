// The scale's unit, in which marks are labelled, and the divide form, which
// puts points on the marks evenly spaced between two points. page is the
// page's shared state (page.js).

import { sameKey } from "./points.js";
import { $, element, text } from "./dom.js";
import { t } from "./i18n.js";
import { divideEvenly } from "./labels.js";
import { scaleUnits } from "./units.js";
import { pointMessage } from "./page_messages.js";
import { keyForLabel, labelForKey, markAngleOf, marksBetween, pointForMark } from "./page_scale.js";

// The words of dividing.
const WORDS = {
  divided: (count, from, to, unit) => t("divide.done", { count, from, to, unit }),
};

// The divide form's ends: the selected point and the next, and as many
// parts as the drawn marks between them make.
export function fillDivide(page, index) {
  const from = page.points()[index];
  const to = page.points()[index + 1];
  if (!from || !to) return;
  $("divide-from").value = labelForKey(page, from[0]);
  $("divide-to").value = labelForKey(page, to[0]);
  const between = marksBetween(page, from[0], to[0]);
  if (between?.length) $("divide-parts").value = String(between.length + 1);
}

// The units the scale may be labelled in, when the input's unit has others.
export function startScaleUnit(page) {
  const { ui } = page;
  const unitChoice = $("scale-unit");
  const units = scaleUnits(page.inputUnit);
  unitChoice.replaceChildren(...units.map((entry, i) => element("option", { value: String(i), text: entry.unit })));
  $("scale-unit-row").hidden = units.length < 2;
  unitChoice.addEventListener("change", () => {
    ui.unit = units[Number(unitChoice.value)];
    text($("mark-unit"), ui.unit.unit);
    text($("divide-unit"), ui.unit.unit);
    if (ui.selected !== null) fillDivide(page, ui.selected);
  });
  text($("divide-unit"), ui.unit.unit);
}

// The divide form's end points, each {label, angle of its mark}, or null
// for a label that is not a point's.
function divideEnds(page) {
  return ["divide-from", "divide-to"].map((id) => {
    const label = $(id).value.trim();
    const key = keyForLabel(page, label);
    const point = key === null ? undefined : page.points().find(([k]) => sameKey(k, key));
    return point ? { label, angle: markAngleOf(page, point[0]) } : null;
  });
}

function divide(page) {
  const { history } = page;
  const ends = divideEnds(page);
  const parts = Number($("divide-parts").value);
  if (ends.includes(null)) return pointMessage(t("divide.ends"), "warn");
  if (!Number.isInteger(parts) || parts < 2) return pointMessage(t("divide.parts"), "warn");
  // All the points as one undo step.
  history.beginGesture();
  for (const mark of divideEvenly(ends[0], ends[1], parts)) {
    const result = pointForMark(page, keyForLabel(page, mark.label), mark.angle);
    if (result.error) {
      history.cancelGesture();
      return pointMessage(result.error, "warn");
    }
  }
  history.endGesture();
  pointMessage(WORDS.divided(parts - 1, ends[0].label, ends[1].label, page.ui.unit.unit));
}

export function startDivide(page) {
  $("divide-form").addEventListener("submit", (event) => {
    event.preventDefault();
    divide(page);
  });
}
