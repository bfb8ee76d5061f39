// The page's two message lines: the one under the points, which says what
// became of the points, and the one in the mark's card.

import { $ } from "./dom.js";

function message(id, value, kind = "") {
  const node = $(id);
  node.textContent = value;
  node.className = `message ${kind}`;
}

export const pointMessage = (value, kind) => message("point-message", value, kind);
export const markMessage = (value, kind) => message("mark-message", value, kind);
