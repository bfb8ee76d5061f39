// The list of points beside the dial. It holds the rows in view only (and a
// few around them), between two spacer rows of the height of the rest: a
// table of 10,000 points would otherwise cost seconds of layout at every
// change.

import { element } from "./dom.js";

const ROW_MARGIN = 20;

export class PointList {
  // scroller: the element that scrolls the table; body: its tbody;
  // count(): how many points; row(index): the cells of a point's row,
  // {key, value, written, angle, differs, selected, tabbable}, as text.
  constructor(scroller, body, count, row) {
    this.scroller = scroller;
    this.body = body;
    this.count = count;
    this.row = row;
    this.rowHeight = 0;
    let pending = false;
    scroller.addEventListener("scroll", () => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        const focused = document.activeElement?.closest?.("tr[data-index]");
        const index = focused && body.contains(focused) ? Number(focused.dataset.index) : null;
        this.show();
        if (index !== null) this.rowOf(index)?.focus({ preventScroll: true });
      });
    });
  }

  show() {
    const count = this.count();
    const height = this.rowHeight || 23;
    const first = Math.max(0, Math.floor(this.scroller.scrollTop / height) - ROW_MARGIN);
    const last = Math.min(count, first + Math.ceil(this.scroller.clientHeight / height) + 2 * ROW_MARGIN);
    const rows = [spacerRow(first * height)];
    for (let index = first; index < last; ++index) rows.push(this.pointRow(index));
    rows.push(spacerRow((count - last) * height));
    this.body.replaceChildren(...rows);
    if (!this.rowHeight && last > first) {
      this.rowHeight = rows[1].getBoundingClientRect().height || 23;
      if (this.rowHeight !== height) this.show();
    }
  }

  // Scrolls the row of index into view (the rows are drawn by show()).
  reveal(index) {
    const height = this.rowHeight || 23;
    const header = this.scroller.querySelector("thead").getBoundingClientRect().height;
    const top = index * height;
    if (top < this.scroller.scrollTop) this.scroller.scrollTop = top;
    else if (top + height > this.scroller.scrollTop + this.scroller.clientHeight - header) {
      this.scroller.scrollTop = top + height - this.scroller.clientHeight + header;
    }
  }

  rowOf(index) {
    return this.body.querySelector(`tr[data-index="${index}"]`);
  }

  pointRow(index) {
    const { key, value, written, angle, angleText, differs, selected, tabbable } = this.row(index);
    const row = element("tr", {
      "data-index": String(index),
      "data-key": key,
      "data-value": value,
      "data-angle": angle,
      tabIndex: tabbable ? 0 : -1,
      "aria-selected": String(selected),
    });
    row.append(
      element("td", { text: key }),
      element("td", { text: value }),
      element("td", { text: written, className: differs ? "differs" : "" }),
      element("td", { text: angleText }),
    );
    return row;
  }
}

function spacerRow(height) {
  const row = element("tr", { className: "spacer", "aria-hidden": "true" }, [element("td", { colSpan: 4 })]);
  row.style.height = `${height}px`;
  return row;
}
