// The panel's face as the cab composes it, apart from drawing: what value
// each element shows, where a gauge's image or sector goes for it, and the
// order the elements are drawn in.
// - A subject reads a plug-in's panel slot ("ats20"), one decimal digit of
//   it ("ats20d1"), or one of the simulator's own quantities.
// - [DigitalNumber]: one frame of a strip, frames Interval pixels tall from
//   the top, picked by the value rounded; none outside the strip.
// - [DigitalGauge]: a sector of a disc in Color, from InitialAngle to the
//   value's angle (a needle's formula), the value first rounded down to a
//   multiple of Step; nothing without a Radius or a range.
// - [LinearGauge]: the image stays at Location; its texture slides inside
//   it, wrapping round, along Direction by a fraction of the image.
// - Layer orders them, lower first, file order within a layer; the
//   background lies at layer 0, before the elements of that layer, so an
//   element of a negative layer shows only through its windows.

// The key of the value an element's subject reads: "slot:N" for a plug-in
// slot (0-255), "quantity:NAME" for the simulator's own; null for none the
// page knows.
export function subjectKey(element) {
  if (Number.isInteger(element.slot)) return element.slot >= 0 && element.slot <= 255 ? `slot:${element.slot}` : null;
  const base = subjectBase(element.subject);
  return base in QUANTITIES ? `quantity:${base}` : null;
}

// The subject without its digit suffix, in lower case.
export function subjectBase(subject) {
  return (subject ?? "").trim().toLowerCase().replace(/(.)d\d+$/, "$1");
}

// The simulator's own quantities a run gives, from the vehicle's fields as
// the host hands them to the plug-in.
const QUANTITIES = {
  kmph: (vehicle) => Math.abs(vehicle.speed),
  mph: (vehicle) => Math.abs(vehicle.speed) / 1.609344,
  am: (vehicle) => vehicle.current,
  bc: (vehicle) => vehicle.bc,
  bp: (vehicle) => vehicle.bp,
  er: (vehicle) => vehicle.er,
  mr: (vehicle) => vehicle.mr,
};

// The value of a quantity key ("quantity:bc") for the vehicle's fields.
export function quantityValue(key, vehicle) {
  return QUANTITIES[key.slice("quantity:".length)]?.(vehicle) ?? 0;
}

export const QUANTITY_KEYS = Object.keys(QUANTITIES).map((name) => `quantity:${name}`);

// The value an element shows for its subject's value: the value, or for a
// digit subject that digit: d0 the units, dN the digit of 10^N when the
// value is at least 10^N, else 10 (a strip's eleventh frame, usually
// blank, so that leading zeros are not drawn).
export function shownValue(value, digit) {
  if (!Number.isInteger(digit)) return value;
  if (digit <= 0) return Math.floor(value) % 10;
  const place = 10 ** digit;
  return value >= place ? Math.floor(value / place) % 10 : 10;
}

// Rounds to the nearest integer, halves to even.
export function roundHalfEven(value) {
  const floor = Math.floor(value);
  if (value - floor !== 0.5) return Math.round(value) + 0;  // + 0: no -0
  return floor % 2 === 0 ? floor : floor + 1;
}

// The frame of a digital number's strip the value shows: {top, height} in
// image pixels, or null where the strip has none (the cab shows nothing).
export function digitalNumberFrame(number, imageHeight, value) {
  const interval = number.interval;
  if (!(interval > 0)) return null;
  const frames = Math.floor(imageHeight / interval);
  const index = roundHalfEven(value);
  if (!Number.isFinite(index) || index < 0 || index >= frames) return null;
  return { top: index * interval, height: interval };
}

// The sector a digital gauge shows for the value: {from, to} in degrees
// clockwise from 12 o'clock, or null when it shows none.
export function sectorAngles(gauge, value) {
  if (!gauge.radius || gauge.minimum === gauge.maximum) return null;
  const stepped = gauge.step > 0 ? Math.floor(value / gauge.step) * gauge.step : value;
  const to = gauge.initialAngle +
    ((stepped - gauge.minimum) * (gauge.lastAngle - gauge.initialAngle)) / (gauge.maximum - gauge.minimum);
  return Number.isFinite(to) ? { from: gauge.initialAngle, to } : null;
}

// How far a linear gauge's texture has slid for the value, as a fraction of
// the image: s = (v - max(Minimum, 0)) f / (Maximum - Minimum) inside the
// range, 0 at Minimum and below, f at Maximum and above, f = 1 - Width /
// image width (1 without a Width: a whole turn). null when the gauge is not
// drawn (Maximum below Minimum).
export function linearShift(gauge, imageWidth, value) {
  if (gauge.maximum < gauge.minimum) return null;
  const f = gauge.width ? 1 - gauge.width / imageWidth : 1;
  if (value <= gauge.minimum) return 0;
  if (value >= gauge.maximum) return f;
  return ((value - Math.max(gauge.minimum, 0)) * f) / (gauge.maximum - gauge.minimum);
}

// Where the texture's top left corner lies inside the window, in image
// pixels from the window's corner, wrapped into the image: the shift along
// Direction, a fraction of the image's width across and of its height down.
export function textureOffset(direction, shift, width, height) {
  const [dx, dy] = direction ?? [1, 0];
  const wrap = (length, by) => (length > 0 ? ((by % length) + length) % length : 0);
  return [wrap(width, dx * shift * width), wrap(height, dy * shift * height)];
}

// The elements with something for the page to draw; a Function replaces
// the subject, so the page cannot know the value such a gauge shows.
export function drawnGauges(gauges) {
  return (gauges ?? []).filter((gauge) => !gauge.function);
}

// The elements in drawing order: lower Layer first, then by line. The
// background is {background: true, layer: 0}, before the elements of its
// layer.
export function drawingOrder(elements) {
  const line = (element) => (element.background ? -Infinity : element.line);
  return [...elements].sort((a, b) => a.layer - b.layer || line(a) - line(b));
}
