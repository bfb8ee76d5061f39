// The warnings the page works out itself, for the points as they are now:
// where the needle turns back and which points turn it beyond its angles;
// and how coarse its steps are. What the panel file and the settings say
// comes in the data, from meterctl, and is shown after these.

import { formatShort } from "./numbers.js";
import { t } from "./i18n.js";

export function pageWarnings(points, geometry, format) {
  const { needle } = geometry;
  const list = [];
  const perUnit = geometry.degreesPerUnit;
  // (Minimum = Maximum, Infinity here, is the data's warning.)
  if (Number.isFinite(perUnit) && perUnit > 0.5) {
    const span = Math.abs(needle.lastAngle - needle.initialAngle);
    const wider = Math.ceil(span / 0.5 / 100) * 100;
    list.push(t("warning.steps", {
      perUnit: formatShort(perUnit), minimum: needle.minimum, maximum: needle.minimum + wider,
    }));
  }
  let direction = 0;
  for (let i = 1; i < points.length; ++i) {
    const [previousKey, previousValue] = points[i - 1];
    const [key, value] = points[i];
    const step = Math.sign(value - previousValue);
    if (step === 0) continue;
    if (direction !== 0 && step !== direction) {
      const turn = (sign) => t(sign > 0 ? "warning.rises" : "warning.falls");
      list.push(t("warning.turnsBack", {
        turn: turn(direction), previousValue: format(previousValue), previousKey: format(previousKey),
        nextTurn: turn(step), value: format(value), key: format(key),
      }));
    }
    direction = step;
  }
  // The needle's own angle for each point's value: one outside the two
  // angles is where the scale has no mark (with Backstop, a clockwise
  // needle stops at the end instead; a counter-clockwise one's stop is the
  // panel file's warning).
  const outside = points.filter(([, value]) => geometry.valueOutside(value));
  if (outside.length > 0) {
    const named = outside.slice(0, 3).map(([key, value]) => `(${format(key)}, ${format(value)})`).join(", ");
    const stops = needle.backstop && needle.initialAngle < needle.lastAngle;
    const key = `warning.${outside.length === 1 ? "outsideOne" : "outsideMany"}${stops ? "Backstop" : ""}`;
    list.push(t(key, {
      count: outside.length, named, more: outside.length > 3 ? t("warning.andMore") : "",
      initial: needle.initialAngle, last: needle.lastAngle,
    }));
  }
  return list;
}
