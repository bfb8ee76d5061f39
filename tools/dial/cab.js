// The panel's face as the cab composes it, apart from drawing: which
// elements there are, the order they are drawn in, and where a gauge's image
// goes for a value. A [DigitalGauge] shows one frame of its image, a strip of
// frames Interval pixels tall, chosen by the value (0 the top one); a
// [LinearGauge] slides its image along Direction, Width pixels from Minimum
// to Maximum. Elements are drawn lower Layer first, in file order within a
// layer, all over the background.

export function sameSubject(a, b) {
  return (a ?? "").toLowerCase() === (b ?? "").toLowerCase();
}

// The frame of a digital gauge's image that the value shows: {top, height}
// in image pixels, or null where the strip has no frame for the value (the
// cab shows nothing there). Without an Interval the image is one frame.
export function digitalFrame(gauge, imageHeight, value) {
  const interval = gauge.interval > 0 ? gauge.interval : imageHeight;
  const frames = Math.floor(imageHeight / interval);
  const index = Math.trunc(value);
  if (!Number.isFinite(index) || index < 0 || index >= frames) return null;
  return { top: index * interval, height: interval };
}

// How far a linear gauge's image has slid for the value, in background
// pixels: held between Minimum and Maximum.
export function linearOffset(gauge, value) {
  const span = gauge.maximum - gauge.minimum;
  const fraction = span === 0 ? 0 : Math.min(Math.max((value - gauge.minimum) / span, 0), 1);
  const [dx, dy] = gauge.direction ?? [0, 0];
  const width = gauge.width ?? 0;
  return [dx * width * fraction, dy * width * fraction];
}

// The gauges the page can show: those with an image and without a Function
// (which replaces the subject, so the page cannot know their value).
export function previewedGauges(gauges) {
  return (gauges ?? []).filter((gauge) => gauge.image && !gauge.function &&
    (gauge.section === "DigitalGauge" || gauge.section === "LinearGauge"));
}

// The elements in drawing order: lower Layer first, then by line.
export function drawingOrder(elements) {
  return [...elements].sort((a, b) => a.layer - b.layer || a.line - b.line);
}
