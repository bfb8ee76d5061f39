// The needle's geometry, as the simulator computes it: panel values to
// angles and back, and points of the background around the pivot. Angles
// are degrees clockwise from 12 o'clock.

export function needleGeometry(needle) {
  const angleLow = Math.min(needle.initialAngle, needle.lastAngle);
  const angleHigh = Math.max(needle.initialAngle, needle.lastAngle);
  const angleSpan = needle.lastAngle - needle.initialAngle;
  const valueSpan = needle.maximum - needle.minimum;
  const valueLow = Math.min(needle.minimum, needle.maximum);
  const valueHigh = Math.max(needle.minimum, needle.maximum);
  const [px, py] = needle.location;
  // The needle's length in background pixels: the image's top edge lands at
  // the radius when one is given, else at origin.y. (A needle drawn as a
  // line may come without an origin.)
  const origin = needle.origin ?? [0, 0];
  const length = needle.radius ?? (origin[1] || 100);
  const imageScale = needle.radius != null && origin[1] !== 0 ? needle.radius / origin[1] : 1;

  // The angle for a panel value without the backstop's hold, and the panel
  // value (not yet whole) that turns the needle to an angle.
  const freeAngle = (value) => needle.initialAngle + ((value - needle.minimum) * angleSpan) / valueSpan;
  const valueForAngle = (angle) => needle.minimum + ((angle - needle.initialAngle) * valueSpan) / angleSpan;

  return {
    needle,
    angleLow,
    angleHigh,
    length,
    origin,
    imageScale,
    // Degrees the needle turns per panel unit (Infinity when Minimum and
    // Maximum are one).
    degreesPerUnit: Math.abs(angleSpan / valueSpan),

    angleForPanelValue(value) {
      const angle = freeAngle(value);
      if (!needle.backstop) return angle;
      // The simulator's stop: an angle below InitialAngle is InitialAngle,
      // else one above LastAngle is LastAngle. That holds a clockwise
      // needle between its two angles; a counter-clockwise one (InitialAngle
      // above LastAngle) shows InitialAngle for every value above Minimum
      // and LastAngle for Minimum and below, and the page shows it so.
      if (angle < needle.initialAngle) return needle.initialAngle;
      if (angle > needle.lastAngle) return needle.lastAngle;
      return angle;
    },

    panelValueForAngle: valueForAngle,

    // Whether the needle's own angle for a panel value lies beyond the two
    // angles, where the scale has no mark. The angle is linear in the
    // value, so the value is compared with Minimum and Maximum: exact,
    // where the angle itself carries the formula's rounding.
    valueOutside: (value) => value < valueLow || value > valueHigh,
    // Whether a mark at this angle lies beyond the two angles: the panel
    // value the page gives it (the nearest whole one) does. A mark drawn at
    // an end, or found a little beside it in the picture, is inside.
    markOutside(angle) {
      const value = Math.round(valueForAngle(angle));
      return Number.isFinite(value) && (value < valueLow || value > valueHigh);
    },

    // The angle of a background point seen from the pivot, in the turn
    // nearest the needle's range (a dial may start at -135 or at 225); of
    // two turns within the range, the one nearer the angle near.
    angleOfPoint(x, y, near) {
      const raw = (Math.atan2(x - px, py - y) * 180) / Math.PI;
      let best = raw;
      let bestDistance = Infinity;
      for (let turn = -3; turn <= 3; ++turn) {
        const candidate = raw + 360 * turn;
        const distance = candidate < angleLow ? angleLow - candidate : candidate > angleHigh ? candidate - angleHigh : 0;
        const nearer = Math.abs(candidate - near) < Math.abs(best - near);
        if (distance < bestDistance || (distance === 0 && nearer)) {
          best = candidate;
          bestDistance = distance;
        }
      }
      return best;
    },

    pointOnDial(angle, radius) {
      const a = (angle * Math.PI) / 180;
      return [px + radius * Math.sin(a), py - radius * Math.cos(a)];
    },

    distanceFromPivot: (x, y) => Math.hypot(x - px, y - py),
  };
}
