// The dial's view (draw.js) with what the page shows on it: the points'
// ticks, the marks offered and the needle; and its zoom.

import { DialView } from "./draw.js";
import { $ } from "./dom.js";

// The view of the page's dial, which asks the page's state (page.js) for
// what to draw at each render.
export function dialView(page) {
  const { core, geometry, format, ui, cab } = page;
  return new DialView(page.canvas, geometry, { background: cab.background, sprite: null, cab: cab.drawn }, {
    ticks: () => {
      const labelled = page.points().length <= 60;
      return page.points().map(([key], index) => ({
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
}

// The wheel over the dial zooms about the pointer; the buttons, about the
// middle.
export function startZoom(page) {
  const { canvas, view } = page;
  canvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    const rect = canvas.getBoundingClientRect();
    view.zoom(event.deltaY < 0 ? 1 : -1, event.clientX - rect.left, event.clientY - rect.top);
  }, { passive: false });
  $("zoom-in").addEventListener("click", () => view.zoom(1));
  $("zoom-out").addEventListener("click", () => view.zoom(-1));
  $("zoom-fit").addEventListener("click", () => view.fit());
}
