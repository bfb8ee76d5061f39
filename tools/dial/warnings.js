// The warnings the page works out itself, for the points as they are now:
// where the needle turns back and which points turn it beyond its angles;
// and how coarse its steps are. What the panel file and the settings say
// comes in the data, from meterctl, and is shown after these.

import { formatShort } from "./numbers.js";

export function pageWarnings(points, geometry, format) {
  const { needle } = geometry;
  const list = [];
  const perUnit = geometry.degreesPerUnit;
  // (Minimum = Maximum, Infinity here, is the data's warning.)
  if (Number.isFinite(perUnit) && perUnit > 0.5) {
    const span = Math.abs(needle.lastAngle - needle.initialAngle);
    const wider = Math.ceil(span / 0.5 / 100) * 100;
    list.push(`One panel unit turns the needle ${formatShort(perUnit)}°, so it moves in visible steps. ` +
      `A wider Minimum..Maximum in the panel file (say ${needle.minimum}..${needle.minimum + wider}, ` +
      `with the table's values scaled to match) gives steps of 0.5° or less.`);
  }
  let direction = 0;
  for (let i = 1; i < points.length; ++i) {
    const [previousKey, previousValue] = points[i - 1];
    const [key, value] = points[i];
    const step = Math.sign(value - previousValue);
    if (step === 0) continue;
    if (direction !== 0 && step !== direction) {
      const turn = (sign) => (sign > 0 ? "rises" : "falls");
      list.push(`The panel value ${turn(direction)} to ${format(previousValue)} at input ` +
        `${format(previousKey)} and ${turn(step)} to ${format(value)} at ${format(key)}: ` +
        "the needle turns back there.");
    }
    direction = step;
  }
  // The needle's own angle for each point's value: one outside the two
  // angles is where the scale has no mark (with Backstop, the needle stops
  // at the end instead).
  const outside = points.filter(([, value]) => geometry.valueOutside(value));
  if (outside.length > 0) {
    const named = outside.slice(0, 3).map(([key, value]) => `(${format(key)}, ${format(value)})`).join(", ");
    list.push(`${outside.length === 1 ? "Point" : `${outside.length} points`} ${named}` +
      `${outside.length > 3 ? " and more" : ""} turn the needle outside its angles (${needle.initialAngle}° to ` +
      `${needle.lastAngle}°)${needle.backstop ? ": the Backstop holds it at the end" : ""}.`);
  }
  return list;
}
