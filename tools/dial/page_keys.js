// The page's keys: on the dial, the arrows move the mark cursor (with Ctrl,
// they pan), Enter offers its mark and the zoom keys zoom; anywhere but a
// text field, Ctrl (or Cmd) with Z, Y or S undoes, redoes or saves. page is
// the page's shared state (page.js).

import { formatShort } from "./numbers.js";
import { $, text } from "./dom.js";
import { t } from "./i18n.js";
import { offerMark } from "./page_mark_card.js";
import { redo, undo } from "./page_toolbar.js";

// A key on the dial; whether it was one of the dial's.
function dialKey(page, event) {
  const { geometry, ui, view } = page;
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
    offerMark(page, ui.cursorAngle);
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
    return false;
  }
  return true;
}

export function startDialKeys(page) {
  page.canvas.addEventListener("keydown", (event) => {
    if (dialKey(page, event)) event.preventDefault();
  });
}

// signal ends the listener when another needle is picked.
export function startShortcuts(page, signal) {
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.type === "text") return;  // the field's own undo
    if (!(event.ctrlKey || event.metaKey)) return;
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) undo(page);
    else if (key === "y" || (key === "z" && event.shiftKey)) redo(page);
    else if (key === "s") $("save").click();
    else return;
    event.preventDefault();
  }, { signal });
}
