// What the page is busy with, said while it works: the folder's files read,
// the core reading the train and making a needle's page, the images
// decoded. The line under the page's bar says it, with the step and the
// seconds so far; while it is busy, body[data-busy] hides the calibration,
// so that no dial, needle or value shows that the page has not computed.

import { $, text } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";

// The steps of making a needle's page: its data (meterctl's, or the core's
// from the folder), the background decoded, the cab's images, the dial's
// first drawing.
export const NEEDLE_STEPS = 4;

let said = null;  // {key, params, step, steps, fraction, started}
let ticker = null;

function show() {
  if (!said) return;
  const { key, params, step, steps, fraction, started } = said;
  const seconds = Math.floor((performance.now() - started) / 1000);
  let line = t(key, params);
  if (steps) line += t("busy.step", { step, steps });
  if (seconds >= 1) line += t("busy.seconds", { seconds });
  text($("busy-text"), line);
  const bar = $("busy-progress");
  if (steps || fraction !== null) {
    bar.max = steps || 1;
    bar.value = (steps ? step - 1 : 0) + (fraction ?? 0);
  } else {
    bar.removeAttribute("value");
  }
}

// Says what the page does now: the text of key with params; as step of
// steps, and fraction (0 to 1) of that step done, when known. The seconds
// count from the first time a key is said until another is. A performance
// mark of the key shows in the browser's timeline where the time goes.
export function busy(key, params = {}, { step = 0, steps = 0, fraction = null } = {}) {
  const started = said?.key === key ? said.started : performance.now();
  if (said?.key !== key) performance.mark(`busy ${key}`);
  said = { key, params, step, steps, fraction, started };
  document.body.dataset.busy = "true";
  $("busy").hidden = false;
  show();
  ticker ??= setInterval(show, 500);
}

// Waits until what busy() said is painted: work that holds the page
// (the core's, an image's keying) would otherwise run before it is drawn.
export function painted() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// The page has done its work: the line goes, the calibration shows.
export function idle() {
  if (said) performance.mark("busy done");
  said = null;
  clearInterval(ticker);
  ticker = null;
  delete document.body.dataset.busy;
  $("busy").hidden = true;
}

onLanguageChange(show);
