// The pointer on the dial: a click marks (or, on a label read from the
// dial, opens it), a drag on a tick moves that point (one undo step), any
// other drag pans. page is the page's shared
// state (page.js); page.drag is the press being followed.

import { sameKey, valueWriting, withPoint } from "./points.js";
import { t } from "./i18n.js";
import { pointMessage } from "./page_messages.js";
import { markAt, pointOnMark, targetForAngle } from "./page_scale.js";
import { offerDrawnMark, offerMark } from "./page_mark_card.js";
import { selectPoint } from "./page_points.js";
import { focusFound } from "./page_found.js";
import { foundLabelUnder } from "./page_read.js";

// The index of the point whose tick is under the pointer, or null.
function tickAt(page, event) {
  const { core, geometry, view } = page;
  const [x, y] = view.toBackground(event);
  const radius = geometry.distanceFromPivot(x, y);
  const unit = 1 / view.scale;
  if (radius < geometry.length * 1.04 - 6 * unit || radius > geometry.length * 1.04 + 22 * unit) return null;
  const angle = geometry.angleOfPoint(x, y, page.ui.angle);
  let best = null;
  let bestDistance = 8 * unit;  // within 8 screen pixels along the arc
  page.points().forEach(([key], index) => {
    const tickAngle = geometry.angleForPanelValue(core.panelValue(key));
    const distance = (Math.abs(tickAngle - angle) * Math.PI * radius) / 180;
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

function press(page, event) {
  if (event.button !== 0) return;
  page.canvas.setPointerCapture(event.pointerId);
  // A press on a point's tick, or on the drawn mark its needle rests on,
  // takes that point.
  const mark = tickAt(page, event) === null ? markAt(page, event) : null;
  const tick = tickAt(page, event) ?? (mark ? pointOnMark(page, mark.angle) : null);
  page.drag = {
    x: event.clientX, y: event.clientY, moved: false, key: tick === null ? null : page.points()[tick][0], mark,
  };
  if (tick !== null) {
    selectPoint(page, tick);
    page.history.beginGesture();
  }
}

function move(page, event) {
  const { core, drag, geometry, view } = page;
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
  const target = targetForAngle(geometry, geometry.angleOfPoint(x, y, page.ui.angle));
  if (target === null || core.panelValue(drag.key) === target) return;
  const { value } = valueWriting(core, page.points(), drag.key, target);
  if (value === null) core.setPoints(page.points());
  else page.history.change(withPoint(page.points(), drag.key, value));
}

function release(page, event) {
  const { geometry } = page;
  if (!page.drag) return;
  const finished = page.drag;
  page.drag = null;
  if (finished.key !== null) {
    page.history.endGesture();
    if (finished.moved) {
      const point = page.points().find(([k]) => sameKey(k, finished.key));
      if (point) pointMessage(t("point.set", { key: page.format(point[0]), value: page.format(point[1]) }));
    } else if (finished.mark) {
      offerDrawnMark(page, finished.mark);
    }
    return;
  }
  if (!finished.moved) {
    // A label read from the dial, drawn beside its mark, opens in the
    // list of the marks found.
    const labelled = foundLabelUnder(page, event);
    if (labelled) {
      focusFound(page, labelled);
      return;
    }
    // A mark lies on the scale, around the needle's tip: a click at the
    // pivot has no angle, one far beyond the needle marks nothing.
    const [x, y] = page.view.toBackground(event);
    const distance = geometry.distanceFromPivot(x, y);
    if (distance >= geometry.length * 0.25 && distance <= geometry.length * 1.6) {
      const mark = finished.mark ?? markAt(page, event);
      if (mark) offerDrawnMark(page, mark);
      else offerMark(page, geometry.angleOfPoint(x, y, page.ui.angle));
    }
  }
}

export function startPointer(page) {
  const canvas = page.canvas;
  canvas.addEventListener("pointerdown", (event) => press(page, event));
  canvas.addEventListener("pointermove", (event) => move(page, event));
  canvas.addEventListener("pointerup", (event) => release(page, event));
  canvas.addEventListener("pointercancel", () => {
    if (page.drag?.key !== null) page.history.cancelGesture();
    page.drag = null;
  });
}
