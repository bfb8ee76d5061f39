// The mark's card: a clicked mark offered for its label, which makes its
// point; drawn marks offered one after the other. page is the page's shared
// state (page.js).

import { formatShort } from "./numbers.js";
import { sameKey } from "./points.js";
import { $, text } from "./dom.js";
import { t } from "./i18n.js";
import { inNeedleOrder, majorMarks, proposeLabel } from "./labels.js";
import { markMessage, pointMessage } from "./page_messages.js";
import { keyForLabel, markLabels, pointForMark, scaleMarks } from "./page_scale.js";
import { setInput } from "./page_input.js";
import { selectPoint } from "./page_points.js";

// The words of calibrating by the scale's marks.
const MARK_WORDS = {
  converted: (label, unit, key, inputUnit) => t("mark.converted", { label, unit, key, inputUnit }),
};

// Where the pending mark is, and whether the needle can reach it.
export function showMarkWhere(page) {
  const { geometry, needle } = page;
  const { angle, value } = page.ui.pendingMark;
  text($("mark-where"), t("mark.where", { angle: formatShort(angle), value: Math.round(value) }) +
    (Number.isFinite(value) ? t("mark.exactly", { value: formatShort(value) }) : t("mark.end")));
  if (geometry.markOutside(angle)) {
    const reach = t(needle.backstop ? "mark.backstop" : "mark.beyond");
    markMessage(t("mark.outside", { initial: needle.initialAngle, last: needle.lastAngle, reach }), "warn");
  } else {
    markMessage("");
  }
}

export function offerMark(page, angle, proposal = null, sequence = null) {
  const value = page.geometry.panelValueForAngle(angle);
  page.ui.pendingMark = { angle, value, sequence };
  $("mark-card").hidden = false;
  showMarkWhere(page);
  text($("mark-unit"), page.ui.unit.unit);
  const label = $("mark-label");
  label.value = proposal ?? "";
  label.focus();
  label.select();
  page.view.scheduleRender();
}

// Offers a drawn mark for its label: the one it has, else the one the
// labelled marks around it propose (minor marks between the major ones
// count in the steps). The marks that follow it are the scale's major
// marks when it is one, else all the marks, in the needle's order.
export function offerDrawnMark(page, mark) {
  const all = inNeedleOrder(scaleMarks(page), page.sense);
  const majors = majorMarks(all);
  const marks = majors.includes(mark) ? majors : all;
  const labels = markLabels(page, all);
  const at = all.indexOf(mark);
  offerMark(page, mark.angle, labels[at] ?? proposeLabel(labels, at), { marks, index: marks.indexOf(mark) });
}

// The next mark of the sequence, or null: every mark in turn, those that
// have a point too, whose label is then offered to confirm.
function nextMark(sequence) {
  return sequence?.marks[sequence.index + 1] ?? null;
}

function closeMark(page) {
  page.ui.pendingMark = null;
  $("mark-card").hidden = true;
  page.view.scheduleRender();
}

// The label typed makes the mark's point; the next mark of the sequence,
// if any, is offered.
function takeMarkLabel(page) {
  const { format, ui } = page;
  const label = $("mark-label").value.trim();
  const key = keyForLabel(page, label);
  if (key === null) {
    markMessage(t("mark.badLabel"), "warn");
    return;
  }
  const result = pointForMark(page, key, ui.pendingMark.angle);
  if (result.error) {
    markMessage(result.error, "warn");
    return;
  }
  const converted = ui.unit.factor === "1" ? "" :
    `${MARK_WORDS.converted(label, ui.unit.unit, format(key), page.inputUnit)} `;
  pointMessage(converted + result.message);
  selectPoint(page, page.points().findIndex(([k]) => sameKey(k, key)));
  setInput(page, key);
  // One key takes the proposed label and moves on to the next mark.
  const next = nextMark(ui.pendingMark.sequence);
  if (next) {
    offerDrawnMark(page, next);
    return;
  }
  closeMark(page);
  page.canvas.focus();
}

export function startMarkCard(page) {
  $("mark-form").addEventListener("submit", (event) => {
    event.preventDefault();
    takeMarkLabel(page);
  });
  $("mark-cancel").addEventListener("click", () => {
    closeMark(page);
    page.canvas.focus();
  });
  $("mark-label").addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      closeMark(page);
      page.canvas.focus();
    }
  });
}
