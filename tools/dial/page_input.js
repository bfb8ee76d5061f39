// The input card: the input the author sets, by number or slider, and what
// the plug-in makes of it (the panel value, the needle's angle, how the
// input is read). page is the page's shared state (page.js).

import { formatShort } from "./numbers.js";
import { $, text } from "./dom.js";
import { t } from "./i18n.js";

// The input controls' step: 1 for an input with an entry, else a power of
// ten about a two-hundredth of the points' range.
export function inputStep(page) {
  if (page.data.input.entry != null) return 1;
  const keys = page.points().map(([key]) => key);
  const range = keys.length >= 2 ? keys[keys.length - 1] - keys[0] : 100;
  return range > 0 ? 10 ** Math.floor(Math.log10(range / 200)) : 1;
}

export function updateInputRange(page) {
  const keys = page.points().map(([key]) => key);
  const low = keys.length >= 2 ? keys[0] : 0;
  const high = keys.length >= 2 ? keys[keys.length - 1] : 100;
  const step = inputStep(page);
  const inputSlider = $("input-slider");
  inputSlider.min = String(low);
  inputSlider.max = String(high > low ? high : low + 1);
  inputSlider.step = String(step);
  $("input-number").step = String(step);
}

// from: the control the value came from, which keeps what the author typed.
export function setInput(page, value, from = null) {
  page.ui.input = value;
  const inputNumber = $("input-number");
  const inputSlider = $("input-slider");
  if (from !== inputNumber) inputNumber.value = page.format(value);
  if (from !== inputSlider) inputSlider.value = String(value);
  showInput(page);
}

export function showInput(page) {
  const { core, geometry, format, ui } = page;
  const input = ui.input;
  const written = core.panelValue(input);
  ui.angle = geometry.angleForPanelValue(written);
  page.cab.setSlotValue(written);
  text($("panel-value"), String(written));
  const angleOutput = $("needle-angle");
  angleOutput.dataset.angle = String(ui.angle);
  text(angleOutput, `${formatShort(ui.angle)}°`);
  const readAs = core.roundToFloat32(input);
  const curve = core.curveValue(input);
  const notes = [];
  if (!Object.is(readAs, input)) notes.push(t("input.readsAs", { input: format(input), readAs: String(readAs) }));
  if (Number.isFinite(curve) && curve !== written) notes.push(t("input.curve", { curve: formatShort(curve, 4) }));
  if (page.points().length < 2) notes.push(t("input.fewPoints"));
  text($("input-read-as"), notes.join(t("input.notesJoin")));
  page.view.scheduleRender();
}

export function startInput(page) {
  const inputNumber = $("input-number");
  const inputSlider = $("input-slider");
  inputNumber.addEventListener("input", () => {
    const value = page.numbers.parse(inputNumber.value);
    if (value !== null) setInput(page, value, inputNumber);
  });
  inputNumber.addEventListener("keydown", (event) => {
    // Shift with an arrow steps ten times as far.
    if (!event.shiftKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    const step = inputStep(page) * 10 * (event.key === "ArrowUp" ? 1 : -1);
    setInput(page, Number((page.ui.input + step).toPrecision(12)));
  });
  inputSlider.addEventListener("input", () => setInput(page, Number(inputSlider.value), inputSlider));
}
