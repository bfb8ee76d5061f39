// The needle's swing: NaturalFreq and DampingRatio of the calibrated needle,
// which the author changes and sees at once: the step from InitialAngle to
// LastAngle as the simulator steps it at the cab's frame rate, drawn as a
// curve with its peak, the needle swinging on the dial, and the lines to put
// into the panel file. page is the page's shared state (page.js).

import { stepSwing, swings } from "./damping.js";
import { formatShort } from "./numbers.js";
import { $, text } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";

// How long the curve shows, in seconds.
const PLOTTED_SECONDS = 2;

// The two keys as the boxes give them: numbers, or null for a box left
// empty (no such key); undefined when a box holds no number.
function typedDamping(page) {
  const read = (id) => {
    const box = $(id).value.trim();
    if (box === "") return null;
    const value = page.numbers.parse(box);
    return value === null ? undefined : value;
  };
  return { naturalFreq: read("damping-frequency"), dampingRatio: read("damping-ratio") };
}

// The panel file's lines for the keys (negative values are taken as
// positive by the simulator, so the lines give what it takes).
function dampingLines(naturalFreq, dampingRatio) {
  if (naturalFreq === null && dampingRatio === null) return t("damping.noLines");
  const lines = [];
  if (naturalFreq !== null) lines.push(`NaturalFreq = ${formatShort(Math.abs(naturalFreq), 6)}`);
  if (dampingRatio !== null) lines.push(`DampingRatio = ${formatShort(Math.abs(dampingRatio), 6)}`);
  return lines.join("\n");
}

function plot(canvas, needle, angles) {
  const context = canvas.getContext("2d");
  const { width, height } = canvas;
  context.clearRect(0, 0, width, height);
  const all = [needle.initialAngle, needle.lastAngle, ...angles];
  const low = Math.min(...all);
  const high = Math.max(...all);
  const y = (angle) => height - 6 - ((angle - low) / (high - low || 1)) * (height - 12);
  context.strokeStyle = "#4a5058";
  context.setLineDash([3, 3]);
  for (const angle of [needle.initialAngle, needle.lastAngle]) {
    context.beginPath();
    context.moveTo(0, y(angle));
    context.lineTo(width, y(angle));
    context.stroke();
  }
  context.setLineDash([]);
  context.strokeStyle = "#00c8ff";
  context.lineWidth = 1.5;
  context.beginPath();
  angles.forEach((angle, i) => {
    const x = (i / Math.max(angles.length - 1, 1)) * width;
    if (i === 0) context.moveTo(x, y(angle));
    else context.lineTo(x, y(angle));
  });
  context.stroke();
}

// What the curve shows, in words: how far past LastAngle it swings, when,
// and when it stays within a degree.
function summary(needle, angles, framesPerSecond) {
  const sense = Math.sign(needle.lastAngle - needle.initialAngle) || 1;
  const past = angles.map((angle) => (angle - needle.lastAngle) * sense);
  const peak = Math.max(...past);
  const at = past.indexOf(peak);
  let settled = angles.length;
  while (settled > 0 && Math.abs(angles[settled - 1] - needle.lastAngle) <= 1) --settled;
  const params = { rate: framesPerSecond, seconds: formatShort(settled / framesPerSecond, 2) };
  const settles = settled < angles.length ? t("damping.settles", params) : t("damping.notSettled", params);
  if (peak <= 1e-9) return `${t("damping.noOvershoot", params)} ${settles}`;
  return `${t("damping.peak", { ...params, degrees: formatShort(peak, 1),
    at: formatShort((at + 1) / framesPerSecond, 3) })} ${settles}`;
}

export function startDamping(page, signal = null) {
  const { cab } = page;
  const needle = cab.chosen;
  const entry = needle.entry;
  $("damping-frequency").value = Number.isFinite(entry.naturalFreq) ? String(entry.naturalFreq) : "";
  $("damping-ratio").value = Number.isFinite(entry.dampingRatio) ? String(entry.dampingRatio) : "";
  const show = () => {
    const { naturalFreq, dampingRatio } = typedDamping(page);
    const typed = naturalFreq !== undefined && dampingRatio !== undefined;
    const keys = { ...needle.entry, naturalFreq, dampingRatio };
    text($("damping-lines"), typed ? dampingLines(naturalFreq, dampingRatio) : "");
    const canvas = $("damping-plot");
    if (!typed) {
      text($("damping-summary"), t("damping.notANumber"));
      canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
      return;
    }
    const angles = stepSwing(keys, keys.initialAngle, keys.lastAngle, cab.framesPerSecond, PLOTTED_SECONDS);
    plot(canvas, keys, angles);
    const notes = [];
    if (!swings(keys)) notes.push(t(naturalFreq === null && dampingRatio === null ? "damping.none" : "damping.oneKey"));
    else if (Math.abs(naturalFreq) === 0) notes.push(t("damping.frozen"));
    else notes.push(summary(keys, angles, cab.framesPerSecond));
    if ((naturalFreq ?? 0) < 0 || (dampingRatio ?? 0) < 0) notes.push(t("damping.negative"));
    text($("damping-summary"), notes.join(" "));
    canvas.dataset.peak = String(Math.max(...angles.map((angle) => (angle - keys.lastAngle) *
      (Math.sign(keys.lastAngle - keys.initialAngle) || 1))));
  };
  const apply = () => {
    const { naturalFreq, dampingRatio } = typedDamping(page);
    show();
    if (naturalFreq === undefined || dampingRatio === undefined) return;
    cab.setDamping(needle, naturalFreq, dampingRatio);
  };
  for (const id of ["damping-frequency", "damping-ratio"]) $(id).addEventListener("input", apply, { signal: signal ?? undefined });
  $("damping-try").addEventListener("click", apply, { signal: signal ?? undefined });
  page.damping = { show };
  show();
  onLanguageChange(show, signal);
}
